// Serial ports through termios.
#include "platform/posix/posix_platform.h"

namespace talven::platform {

// Serial ports cannot be opened, written, read, polled or waited on here: each call answers
// kUnsupported and writes no output parameter.
Status PosixPlatform::OpenSerialPort(const char*, DeviceHandle*) {
  return Status::kUnsupported;
}
Status PosixPlatform::WriteSerial(DeviceHandle, std::span<const std::uint8_t>) {
  return Status::kUnsupported;
}
Status PosixPlatform::ReadSerial(DeviceHandle, std::span<std::uint8_t>, std::size_t*) {
  return Status::kUnsupported;
}
Status PosixPlatform::PollSerial(DeviceHandle, SerialPortState*) {
  return Status::kUnsupported;
}
Status PosixPlatform::WaitSerialInput(DeviceHandle, std::uint32_t) {
  return Status::kUnsupported;
}

}  // namespace talven::platform
