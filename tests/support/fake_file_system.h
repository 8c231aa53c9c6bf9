// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Card-image files that exist only in memory, for what a real directory cannot
// show: every file call can be made to fail, and every handle is accounted
// for. '/' and '\\' separate path components here, on every system. Other
// calls go to the inner platform.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/call_failures.h"
#include "tests/support/forwarding_platform.h"

namespace talven::testing {

enum class FileCall { kOpen, kSize, kRead, kClose, kExists, kResolve, kCount };

class FakeFileSystem : public ForwardingPlatform {
 public:
  using Bytes = std::vector<std::uint8_t>;

  explicit FakeFileSystem(platform::Platform& inner = platform::NativePlatform())
      : ForwardingPlatform(inner) {}

  // Creates or replaces the entry. A file already open keeps the contents it
  // had when it was opened, as after a replacement by rename.
  void PutFile(const std::string& path, Bytes contents);
  void PutDirectory(const std::string& path);
  void Remove(const std::string& path);
  // ResolvePath gives `target` for `link` (one step, as a link to a device
  // node is); any other path resolves to itself.
  void PutLink(const std::string& link, std::string target) { links_[link] = std::move(target); }

  void Fail(FileCall call, Status status = Status::kFailed, int after = 0) {
    failures_.Fail(call, status, after);
  }
  void Heal(FileCall call) { failures_.Heal(call); }
  int Calls(FileCall call) const { return failures_.Calls(call); }
  int FailedCalls() const { return failures_.Failed(); }

  std::size_t OpenFiles() const { return open_.size(); }
  // Handles given back or used that were not open.
  int StrayHandles() const { return strayHandles_; }
  // Every path given to PathExists and OpenFileForRead, in order.
  const std::vector<std::string>& PathsAsked() const { return pathsAsked_; }

  // False while made to fail, as stat(2) failing for any reason gives.
  bool PathExists(const char* path) override;
  Status ResolvePath(const char* path, std::string* real) override;
  std::string_view PathSeparators() override { return "/\\"; }
  Status OpenFileForRead(const char* path, platform::FileHandle* file) override;
  Status GetFileSize(platform::FileHandle file, std::uint64_t* size) override;
  Status ReadFileAt(platform::FileHandle file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                    std::size_t* count) override;
  // The handle is spent whatever the result, as close(2) and CloseHandle
  // spend it.
  Status CloseFile(platform::FileHandle file) override;

 private:
  struct Entry {
    bool directory = false;
    std::shared_ptr<const Bytes> contents;
  };
  const Bytes* OpenFile(platform::FileHandle file);

  CallFailures<FileCall> failures_;
  std::map<std::string, Entry> entries_;
  std::map<std::string, std::string> links_;
  std::map<platform::FileHandle, std::shared_ptr<const Bytes>> open_;
  platform::FileHandle nextHandle_ = 0x1000;
  int strayHandles_ = 0;
  std::vector<std::string> pathsAsked_;
};

}  // namespace talven::testing
