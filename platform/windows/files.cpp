// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include <new>
#include <string>
#include <utility>

#include "platform/windows/system_state.h"
#include "platform/windows/windows_support.h"

namespace talven::platform {

using windows::FromHandle32;
using windows::LastStatus;

bool SystemPlatform::PathExists(const char* path) {
  return path != nullptr && ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

std::string_view SystemPlatform::PathSeparators() {
  return "/\\:";
}

Status SystemPlatform::ResolvePath(const char* path, std::string* real) {
  if (path == nullptr || real == nullptr) return Status::kFailed;
  const DWORD needed = ::GetFullPathNameA(path, 0, nullptr, nullptr);
  if (needed == 0) return LastStatus("GetFullPathNameA");
  std::string full;
  try {
    full.resize(needed);
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  const DWORD written = ::GetFullPathNameA(path, needed, full.data(), nullptr);
  if (written == 0) return LastStatus("GetFullPathNameA");
  if (written >= needed) return Status::kFailed;  // the path changed meanwhile
  full.resize(written);
  *real = std::move(full);
  return Status::kOk;
}

Status SystemPlatform::OpenFileForRead(const char* path, FileHandle* file) {
  if (path == nullptr || file == nullptr) return Status::kFailed;
  // Other processes may read, rewrite, rename and delete the file while we
  // hold it; and one that holds it with any of these rights does not keep us
  // out (a share mode we leave out fails the open against such a holder).
  HANDLE handle =
      ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastStatus("CreateFileA");
  windows::ScopedKernelHandle owner(handle);
  if (::GetFileType(handle) != FILE_TYPE_DISK) return Status::kAccessDenied;
  *file = windows::ToHandle32(owner.Release());
  return Status::kOk;
}

Status SystemPlatform::GetFileSize(FileHandle file, std::uint64_t* size) {
  LARGE_INTEGER value{};
  if (!::GetFileSizeEx(FromHandle32(file), &value)) return LastStatus("GetFileSizeEx");
  *size = static_cast<std::uint64_t>(value.QuadPart);
  return Status::kOk;
}

Status SystemPlatform::ReadFileAt(FileHandle file, std::uint64_t offset,
                                  std::span<std::uint8_t> buffer, std::size_t* count) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(FromHandle32(file), position, nullptr, FILE_BEGIN)) {
    return LastStatus("SetFilePointerEx");
  }
  std::size_t got = 0;
  while (got < buffer.size()) {
    DWORD n = 0;
    if (!::ReadFile(FromHandle32(file), buffer.data() + got,
                    static_cast<DWORD>(buffer.size() - got), &n, nullptr)) {
      return LastStatus("ReadFile");
    }
    if (n == 0) break;  // end of file
    got += n;
  }
  *count = got;
  return Status::kOk;
}

Status SystemPlatform::CloseFile(FileHandle file) {
  return ::CloseHandle(FromHandle32(file)) ? Status::kOk : LastStatus("CloseHandle");
}

}  // namespace talven::platform
