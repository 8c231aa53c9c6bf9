#include "platform/posix/posix_support.h"

#include <fcntl.h>
#include <unistd.h>

namespace talven::platform::posix {

Status FromErrno(int error) {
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

int OpenDescriptor(const char* path, int flags) {
  int fd = ::open(path, flags | O_CLOEXEC);
  if (fd < 0 || fd > 2) return fd;
  // Someone closed a standard stream; keep 0, 1 and 2 out of our handles.
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return moved;
}

Status CloseDescriptor(int fd) {
  if (::close(fd) == 0 || errno == EINTR) return Status::kOk;
  return FromErrno(errno);
}

}  // namespace talven::platform::posix
