// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tests/support/fake_file_system.h"

#include <algorithm>

namespace talven::testing {

using platform::Status;

// open_ holds its own shared_ptr to the contents, so PutFile or Remove frees nothing an open
// handle still reads.
void FakeFileSystem::PutFile(const std::string& path, Bytes contents) {
  entries_[path] = Entry{false, std::make_shared<const Bytes>(std::move(contents))};
}

void FakeFileSystem::PutDirectory(const std::string& path) {
  entries_[path] = Entry{true, nullptr};
}

void FakeFileSystem::Remove(const std::string& path) {
  entries_.erase(path);
}

bool FakeFileSystem::PathExists(const char* path) {
  // The path is recorded before the failure check, so failed calls also show in PathsAsked.
  pathsAsked_.emplace_back(path);
  if (Status status; failures_.Failing(FileCall::kExists, status)) return false;
  return entries_.count(path) != 0;
}

Status FakeFileSystem::ResolvePath(const char* path, std::string* real) {
  if (Status status; failures_.Failing(FileCall::kResolve, status)) return status;
  // A single lookup is made, so a link to a link resolves to the middle path, not the last one.
  const auto link = links_.find(path);
  *real = link != links_.end() ? link->second : path;
  return Status::kOk;
}

Status FakeFileSystem::OpenFileForRead(const char* path, platform::FileHandle* file) {
  pathsAsked_.emplace_back(path);
  // The failure check comes before the lookup, so a failing open of a missing path gives the
  // chosen status, not kNotFound.
  if (Status status; failures_.Failing(FileCall::kOpen, status)) return status;
  const auto it = entries_.find(path);
  if (it == entries_.end()) return Status::kNotFound;
  if (it->second.directory) return Status::kAccessDenied;
  *file = nextHandle_++;
  open_[*file] = it->second.contents;
  return Status::kOk;
}

const FakeFileSystem::Bytes* FakeFileSystem::OpenFile(platform::FileHandle file) {
  const auto it = open_.find(file);
  if (it != open_.end()) return it->second.get();
  // Size and read both come here, so using an unknown handle counts as stray.
  ++strayHandles_;
  return nullptr;
}

Status FakeFileSystem::GetFileSize(platform::FileHandle file, std::uint64_t* size) {
  if (Status status; failures_.Failing(FileCall::kSize, status)) return status;
  const Bytes* contents = OpenFile(file);
  if (contents == nullptr) return Status::kFailed;
  *size = contents->size();
  return Status::kOk;
}

Status FakeFileSystem::ReadFileAt(platform::FileHandle file, std::uint64_t offset,
                                  std::span<std::uint8_t> buffer, std::size_t* count) {
  if (Status status; failures_.Failing(FileCall::kRead, status)) return status;
  const Bytes* contents = OpenFile(file);
  if (contents == nullptr) return Status::kFailed;
  // An offset past the end is clamped to the size, giving a count of 0 and kOk. With 10656 bytes,
  // offset 10650 and a 16-byte buffer, n is 6.
  const std::size_t start =
      static_cast<std::size_t>(std::min<std::uint64_t>(offset, contents->size()));
  const std::size_t n = std::min(buffer.size(), contents->size() - start);
  std::copy_n(contents->begin() + static_cast<std::ptrdiff_t>(start), n, buffer.begin());
  *count = n;
  return Status::kOk;
}

Status FakeFileSystem::CloseFile(platform::FileHandle file) {
  // The erase comes before the failure check, so a close made to fail still spends the handle.
  // Closing an unknown handle returns before Failing, so it is not counted in Calls(kClose).
  if (open_.erase(file) == 0) {
    ++strayHandles_;
    return Status::kFailed;
  }
  if (Status status; failures_.Failing(FileCall::kClose, status)) return status;
  return Status::kOk;
}

}  // namespace talven::testing
