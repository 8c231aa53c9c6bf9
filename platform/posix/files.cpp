// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/posix/posix_support.h"
#include "platform/system_platform.h"

namespace talven::platform {

using posix::FromErrno;
using posix::ToFd;

// False for a null path and on any stat failure, such as a missing file or a dangling symbolic
// link.
bool SystemPlatform::PathExists(const char* path) {
  struct stat info {};
  return path != nullptr && ::stat(path, &info) == 0;
}

std::string_view SystemPlatform::PathSeparators() {
  return "/\\";
}

Status SystemPlatform::ResolvePath(const char* path, std::string* real) {
  if (path == nullptr || real == nullptr) return Status::kFailed;
  // realpath with a null buffer returns memory from malloc, and the unique_ptr frees it on every
  // return below, including the kNoMemory one.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path, nullptr), &std::free);
  if (!resolved) return FromErrno(errno, "realpath");
  try {
    real->assign(resolved.get());
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  return Status::kOk;
}

Status SystemPlatform::OpenFileForRead(const char* path, FileHandle* file) {
  if (path == nullptr || file == nullptr) return Status::kFailed;
  // O_NONBLOCK keeps the open from waiting on a FIFO or device; the fstat check then turns away
  // anything that is not a regular file, closing the descriptor first.
  const int fd = posix::OpenDescriptor(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return FromErrno(errno, "open");
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Status::kAccessDenied;
  }
  *file = posix::ToHandle(fd);
  return Status::kOk;
}

Status SystemPlatform::GetFileSize(FileHandle file, std::uint64_t* size) {
  struct stat info {};
  if (::fstat(ToFd(file), &info) != 0) return FromErrno(errno, "fstat");
  *size = static_cast<std::uint64_t>(info.st_size);
  return Status::kOk;
}

Status SystemPlatform::ReadFileAt(FileHandle file, std::uint64_t offset,
                                  std::span<std::uint8_t> buffer, std::size_t* count) {
  std::size_t got = 0;
  // pread may return fewer bytes than asked, so the loop continues at offset + got: offset 100, a
  // 50-byte buffer and a first read of 20 give a second pread at 120 for 30. End of file stops
  // early with kOk and a short count.
  while (got < buffer.size()) {
    const ssize_t n = ::pread(ToFd(file), buffer.data() + got, buffer.size() - got,
                              static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno, "pread");
    }
    if (n == 0) break;  // end of file
    got += static_cast<std::size_t>(n);
  }
  *count = got;
  return Status::kOk;
}

Status SystemPlatform::CloseFile(FileHandle file) {
  return posix::CloseDescriptor(ToFd(file));
}

}  // namespace talven::platform
