// HID devices through Linux hidraw.
#include "platform/posix/posix_platform.h"

namespace talven::platform {

// No HID library is bound here: binding reports kNotFound, and releasing it or closing a device
// list does nothing.
Status PosixPlatform::BindHidLibrary(HidLibrary*) {
  return Status::kNotFound;
}
void PosixPlatform::ReleaseHidLibrary(HidLibrary) {}
Status PosixPlatform::OpenHidDeviceList(HidLibrary, HidDeviceList*) {
  return Status::kUnsupported;
}
// The device list is empty: any index reports kEndOfList at once, so an enumeration loop ends on
// its first call.
Status PosixPlatform::GetHidDevicePath(HidDeviceList, std::uint32_t, std::string*) {
  return Status::kEndOfList;
}
void PosixPlatform::CloseHidDeviceList(HidDeviceList) {}
// Opening, sizing, writing and reading reports all answer kUnsupported.
Status PosixPlatform::OpenHidDevice(const char*, DeviceHandle*) {
  return Status::kUnsupported;
}
Status PosixPlatform::GetHidReportLengths(HidLibrary, DeviceHandle, HidReportLengths*) {
  return Status::kUnsupported;
}
Status PosixPlatform::WriteHidReport(DeviceHandle, std::span<const std::uint8_t>) {
  return Status::kUnsupported;
}
Status PosixPlatform::ReadHidReport(DeviceHandle, std::span<std::uint8_t>, std::size_t*,
                                    std::uint32_t) {
  return Status::kUnsupported;
}

}  // namespace talven::platform
