// Serial ports through the Win32 communications services.
#include "platform/windows/windows_platform.h"

namespace talven::platform {

Status WindowsPlatform::OpenSerialPort(const char*, DeviceHandle*) {
  return Status::kUnsupported;
}
Status WindowsPlatform::WriteSerial(DeviceHandle, std::span<const std::uint8_t>) {
  return Status::kUnsupported;
}
Status WindowsPlatform::ReadSerial(DeviceHandle, std::span<std::uint8_t>, std::size_t*) {
  return Status::kUnsupported;
}
Status WindowsPlatform::PollSerial(DeviceHandle, SerialPortState*) {
  return Status::kUnsupported;
}
Status WindowsPlatform::WaitSerialInput(DeviceHandle, std::uint32_t) {
  return Status::kUnsupported;
}

}  // namespace talven::platform
