// HID devices through Hid.dll, loaded at run time, and SetupAPI.
#include "platform/windows/windows_platform.h"

namespace talven::platform {

Status WindowsPlatform::BindHidLibrary(HidLibrary*) {
  return Status::kNotFound;
}
void WindowsPlatform::ReleaseHidLibrary(HidLibrary) {}
Status WindowsPlatform::OpenHidDeviceList(HidLibrary, HidDeviceList*) {
  return Status::kUnsupported;
}
Status WindowsPlatform::GetHidDevicePath(HidDeviceList, std::uint32_t, std::string*) {
  return Status::kEndOfList;
}
void WindowsPlatform::CloseHidDeviceList(HidDeviceList) {}
Status WindowsPlatform::OpenHidDevice(const char*, DeviceHandle*) {
  return Status::kUnsupported;
}
Status WindowsPlatform::GetHidReportLengths(HidLibrary, DeviceHandle, HidReportLengths*) {
  return Status::kUnsupported;
}
Status WindowsPlatform::WriteHidReport(DeviceHandle, std::span<const std::uint8_t>) {
  return Status::kUnsupported;
}
Status WindowsPlatform::ReadHidReport(DeviceHandle, std::span<std::uint8_t>, std::size_t*,
                                      std::uint32_t) {
  return Status::kUnsupported;
}

}  // namespace talven::platform
