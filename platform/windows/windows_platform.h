// The Win32 backend: kernel file services, serial-port services, Hid.dll
// loaded at run time, SetupAPI enumeration, GetTickCount and Sleep. Its
// methods are spread over the files of this folder, one service each.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace talven::platform {

namespace windows {
struct HidState;  // platform/windows/hid_state.h
}  // namespace windows

class WindowsPlatform final : public Platform {
 public:
  std::uint32_t TickMs() override;
  void SleepMs(std::uint32_t ms) override;

  bool PathExists(const char* path) override;
  std::string_view PathSeparators() override;
  Status OpenFileForRead(const char* path, FileHandle* file) override;
  Status GetFileSize(FileHandle file, std::uint64_t* size) override;
  Status ReadFileAt(FileHandle file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                    std::size_t* count) override;
  Status CloseFile(FileHandle file) override;

  Status OpenSerialPort(const char* name, DeviceHandle* port) override;
  Status WriteSerial(DeviceHandle port, std::span<const std::uint8_t> bytes) override;
  Status ReadSerial(DeviceHandle port, std::span<std::uint8_t> buffer, std::size_t* count) override;
  Status PollSerial(DeviceHandle port, SerialPortState* state) override;
  Status WaitSerialInput(DeviceHandle port, std::uint32_t timeout_ms) override;

  Status BindHidLibrary(HidLibrary* library) override;
  void ReleaseHidLibrary(HidLibrary library) override;
  Status OpenHidDeviceList(HidLibrary library, HidDeviceList* list) override;
  Status GetHidDevicePath(HidDeviceList list, std::uint32_t index, std::string* path) override;
  void CloseHidDeviceList(HidDeviceList list) override;
  Status OpenHidDevice(const char* path, DeviceHandle* device) override;
  Status GetHidPreparsedData(HidLibrary library, DeviceHandle device,
                             HidPreparsedData* data) override;
  Status GetHidCaps(HidLibrary library, HidPreparsedData data, HidReportLengths* lengths) override;
  Status FreeHidPreparsedData(HidLibrary library, HidPreparsedData data) override;
  Status WriteHidReport(DeviceHandle device, std::span<const std::uint8_t> report) override;
  Status ReadHidReport(DeviceHandle device, std::span<std::uint8_t> report, std::size_t* count,
                       std::uint32_t timeout_ms) override;

  Status CloseDevice(DeviceHandle device) override;

 private:
  // What stands behind the HID handles (module, device lists, preparsed
  // data): system pointers do not fit in 32 bits on 64-bit Windows. Made on
  // first use; shared_ptr so that this header needs no Windows types.
  windows::HidState* Hid();
  std::shared_ptr<windows::HidState> hid_;
};

}  // namespace talven::platform
