// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "platform/posix/posix_support.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "trace/trace.h"

namespace talven::platform::posix {
namespace {

// Folds errno values into the few Status codes; a value not listed, such as EINVAL, becomes
// kFailed. EWOULDBLOCK, which a nonblocking descriptor gives when it cannot proceed now, maps to
// kBusy.
Status Translate(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
      return Status::kNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return Status::kAccessDenied;
    case EBUSY:
    case EWOULDBLOCK:
      return Status::kBusy;
    case ETIMEDOUT:
      return Status::kTimedOut;
    case EIO:
    case EPIPE:
    case ECONNRESET:
      return Status::kHangUp;
    case ENOMEM:
      return Status::kNoMemory;
    case ENOSYS:
    case ENOTSUP:
      return Status::kUnsupported;
    default:
      return Status::kFailed;
  }
}

// "ENOENT" for 2: the symbolic name where the C library knows one.
const char* ErrnoName([[maybe_unused]] int error) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
  // strerrorname_np gives null for a value it does not know; other C libraries always give null,
  // so the trace then has no name.
  return ::strerrorname_np(error);
#else
  return nullptr;
#endif
}

}  // namespace

Status FromErrno(int error, const char* call) {
  // The Status is worked out first so the trace line can carry its name beside the raw errno.
  const Status status = Translate(error);
  trace::SystemError(call, "errno", error, ErrnoName(error), StatusName(status));
  return status;
}

int OpenDescriptor(const char* path, int flags) {
  int fd = ::open(path, flags | O_CLOEXEC);
  if (fd < 0 || fd > 2) return fd;
  // Someone closed a standard stream; keep 0, 1 and 2 out of our handles.
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  // errno is kept across close so that a failed move, for example with EMFILE, returns -1 with its
  // own errno; the first descriptor is closed either way.
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return moved;
}

Status CloseDescriptor(int fd) {
  if (::close(fd) == 0 || errno == EINTR) return Status::kOk;
  return FromErrno(errno, "close");
}

}  // namespace talven::platform::posix
