/*
 * Closes a device handle by closing the POSIX descriptor it carries.
 */
#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_support.h"

namespace talven::platform {

Status PosixPlatform::CloseDevice(DeviceHandle device) {
  return posix::CloseDescriptor(posix::ToFd(device));
}

}  // namespace talven::platform
