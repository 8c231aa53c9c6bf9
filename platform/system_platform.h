// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The backend of the operating system the library is built for.
//
// One declaration serves every system: platform/windows, or platform/posix
// with platform/linux, defines its methods, spread over one file per service,
// and the build compiles exactly that backend's folders. What a backend keeps
// between calls (the records behind its handles) is its own `State`.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace talven::platform {

// Where a system keeps its device tree. Only the Linux backend looks there
// (sysfsRoot/class/hidraw and devRoot/hidrawN); tests point both at a
// temporary tree.
struct DeviceTree {
  std::string sysfsRoot = "/sys";
  std::string devRoot = "/dev";
};

class SystemPlatform final : public Platform {
 public:
  explicit SystemPlatform(DeviceTree tree = {});
  ~SystemPlatform() override;
  SystemPlatform(const SystemPlatform&) = delete;
  SystemPlatform& operator=(const SystemPlatform&) = delete;

  std::uint32_t TickMs() override;
  void SleepMs(std::uint32_t ms) override;

  std::string_view PathSeparators() override;
  bool PathExists(const char* path) override;
  Status ResolvePath(const char* path, std::string* real) override;
  Status OpenFileForRead(const char* path, FileHandle* file) override;
  Status GetFileSize(FileHandle file, std::uint64_t* size) override;
  Status ReadFileAt(FileHandle file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                    std::size_t* count) override;
  Status CloseFile(FileHandle file) override;

  Status OpenSerialPort(const char* name, DeviceHandle* port) override;
  std::string SerialPortKey(const char* name) override;
  Status WriteSerial(DeviceHandle port, std::span<const std::uint8_t> bytes) override;
  Status ReadSerial(DeviceHandle port, std::span<std::uint8_t> buffer, std::size_t* count) override;
  Status PollSerial(DeviceHandle port, SerialPortState* state) override;
  Status WaitSerialInput(DeviceHandle port, std::uint32_t timeout_ms) override;

  Status ListHidDevices(std::vector<HidDeviceInfo>* devices) override;
  Status OpenHidDevice(const char* path, DeviceHandle* device, HidReportLengths* lengths) override;
  Status WriteHidReport(DeviceHandle device, std::span<const std::uint8_t> report,
                        std::uint32_t timeout_ms) override;
  Status ReadHidReport(DeviceHandle device, std::span<std::uint8_t> report, std::size_t* count,
                       std::uint32_t timeout_ms) override;

  Status CloseDevice(DeviceHandle device) override;
  Status MoveDevice(DeviceHandle device, std::uint32_t lowest, DeviceHandle* moved) override;

 private:
  struct State;  // defined by each system's backend
  std::unique_ptr<State> state_;
};

}  // namespace talven::platform
