// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The bottom of a chain of fakes: a platform with no system behind it. Every
// call that gets this far is counted and fails, so that a test or fuzz target
// can tell that nothing reached a real file, port or device.
#pragma once

#include <string>

#include "platform/platform.h"

namespace talven::testing {

class NoSystemPlatform : public platform::Platform {
 public:
  using Status = platform::Status;

  // Calls that reached this platform, and the name of the first.
  int Reached() const { return reached_; }
  const std::string& FirstCall() const { return first_; }

  std::uint32_t TickMs() override {
    Note("TickMs");
    return 0;
  }
  void SleepMs(std::uint32_t) override { Note("SleepMs"); }
  bool PathExists(const char*) override {
    Note("PathExists");
    return false;
  }
  Status ResolvePath(const char*, std::string*) override { return Note("ResolvePath"); }
  std::string_view PathSeparators() override {
    Note("PathSeparators");
    return "/\\";
  }
  Status OpenFileForRead(const char*, platform::FileHandle*) override {
    return Note("OpenFileForRead");
  }
  Status GetFileSize(platform::FileHandle, std::uint64_t*) override { return Note("GetFileSize"); }
  Status ReadFileAt(platform::FileHandle, std::uint64_t, std::span<std::uint8_t>,
                    std::size_t*) override {
    return Note("ReadFileAt");
  }
  Status CloseFile(platform::FileHandle) override { return Note("CloseFile"); }
  Status OpenSerialPort(const char*, platform::DeviceHandle*) override {
    return Note("OpenSerialPort");
  }
  std::string SerialPortKey(const char* name) override {
    Note("SerialPortKey");
    return name;
  }
  Status WriteSerial(platform::DeviceHandle, std::span<const std::uint8_t>) override {
    return Note("WriteSerial");
  }
  Status ReadSerial(platform::DeviceHandle, std::span<std::uint8_t>, std::size_t*) override {
    return Note("ReadSerial");
  }
  Status PollSerial(platform::DeviceHandle, platform::SerialPortState*) override {
    return Note("PollSerial");
  }
  Status WaitSerialInput(platform::DeviceHandle, std::uint32_t) override {
    return Note("WaitSerialInput");
  }
  Status ListHidDevices(std::vector<platform::HidDeviceInfo>*) override {
    return Note("ListHidDevices");
  }
  Status OpenHidDevice(const char*, platform::DeviceHandle*, platform::HidReportLengths*) override {
    return Note("OpenHidDevice");
  }
  Status WriteHidReport(platform::DeviceHandle, std::span<const std::uint8_t>,
                        std::uint32_t) override {
    return Note("WriteHidReport");
  }
  Status ReadHidReport(platform::DeviceHandle, std::span<std::uint8_t>, std::size_t*,
                       std::uint32_t) override {
    return Note("ReadHidReport");
  }
  Status CloseDevice(platform::DeviceHandle) override { return Note("CloseDevice"); }
  Status MoveDevice(platform::DeviceHandle, std::uint32_t, platform::DeviceHandle*) override {
    return Note("MoveDevice");
  }

 private:
  Status Note(const char* call) {
    if (reached_++ == 0) first_ = call;
    return Status::kUnsupported;
  }

  int reached_ = 0;
  std::string first_;
};

}  // namespace talven::testing
