#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/linux/system_state.h"
#include "platform/posix/posix_support.h"

namespace talven::platform {

Status SystemPlatform::CloseDevice(DeviceHandle device) {
  const int fd = posix::ToFd(device);
  // A serial port's exclusive claim (TIOCEXCL) belongs to the terminal, not
  // to this descriptor, and outlives it where the terminal stays (a
  // pseudo-terminal): give it up so that the port can be opened again.
  if (::isatty(fd) == 1) ::ioctl(fd, TIOCNXCL);
  return posix::CloseDescriptor(fd);
}

}  // namespace talven::platform
