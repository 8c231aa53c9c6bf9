// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A platform that passes every call to the native backend. Test fakes derive
// from it and replace only the calls they are about.
#pragma once

#include <vector>

#include "platform/platform.h"

namespace talven::testing {

// Each override hands its arguments unchanged to inner_ and returns inner_'s result, so a fake
// that overrides one call keeps the inner platform's behaviour for all the others, and can still
// reach the inner behaviour by calling the ForwardingPlatform:: version, as LateHidNodes does for
// ListHidDevices.
class ForwardingPlatform : public platform::Platform {
 public:
  using Status = platform::Status;
  // Defaults to the native backend; passing another platform stacks fakes, one forwarding to the
  // next.
  explicit ForwardingPlatform(platform::Platform& inner = platform::NativePlatform())
      : inner_(inner) {}

  std::uint32_t TickMs() override { return inner_.TickMs(); }
  void SleepMs(std::uint32_t ms) override { inner_.SleepMs(ms); }

  bool PathExists(const char* path) override { return inner_.PathExists(path); }
  std::string_view PathSeparators() override { return inner_.PathSeparators(); }
  // The resolved path is written by the inner platform; this layer neither reads nor changes it.
  Status ResolvePath(const char* path, std::string* real) override {
    return inner_.ResolvePath(path, real);
  }
  Status OpenFileForRead(const char* path, platform::FileHandle* file) override {
    return inner_.OpenFileForRead(path, file);
  }
  Status GetFileSize(platform::FileHandle file, std::uint64_t* size) override {
    return inner_.GetFileSize(file, size);
  }
  // Offset, buffer and count pass through as given, so short reads and their counts are whatever
  // the inner platform reports.
  Status ReadFileAt(platform::FileHandle file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                    std::size_t* count) override {
    return inner_.ReadFileAt(file, offset, buffer, count);
  }
  Status CloseFile(platform::FileHandle file) override { return inner_.CloseFile(file); }

  Status OpenSerialPort(const char* name, platform::DeviceHandle* port) override {
    return inner_.OpenSerialPort(name, port);
  }
  std::string SerialPortKey(const char* name) override { return inner_.SerialPortKey(name); }
  Status WriteSerial(platform::DeviceHandle port, std::span<const std::uint8_t> bytes) override {
    return inner_.WriteSerial(port, bytes);
  }
  Status ReadSerial(platform::DeviceHandle port, std::span<std::uint8_t> buffer,
                    std::size_t* count) override {
    return inner_.ReadSerial(port, buffer, count);
  }
  Status PollSerial(platform::DeviceHandle port, platform::SerialPortState* state) override {
    return inner_.PollSerial(port, state);
  }
  Status WaitSerialInput(platform::DeviceHandle port, std::uint32_t timeout_ms) override {
    return inner_.WaitSerialInput(port, timeout_ms);
  }

  Status ListHidDevices(std::vector<platform::HidDeviceInfo>* devices) override {
    return inner_.ListHidDevices(devices);
  }
  Status OpenHidDevice(const char* path, platform::DeviceHandle* device,
                       platform::HidReportLengths* lengths) override {
    return inner_.OpenHidDevice(path, device, lengths);
  }
  Status WriteHidReport(platform::DeviceHandle device, std::span<const std::uint8_t> report,
                        std::uint32_t timeout_ms) override {
    return inner_.WriteHidReport(device, report, timeout_ms);
  }
  Status ReadHidReport(platform::DeviceHandle device, std::span<std::uint8_t> report,
                       std::size_t* count, std::uint32_t timeout_ms) override {
    return inner_.ReadHidReport(device, report, count, timeout_ms);
  }

  Status CloseDevice(platform::DeviceHandle device) override { return inner_.CloseDevice(device); }
  // Whatever handle the inner platform writes to `moved` is what the caller receives.
  Status MoveDevice(platform::DeviceHandle device, std::uint32_t lowest,
                    platform::DeviceHandle* moved) override {
    return inner_.MoveDevice(device, lowest, moved);
  }

 private:
  // Only a reference is kept, so the inner platform must outlive this object.
  platform::Platform& inner_;
};

// Records sleeps on a virtual clock instead of sleeping: the tick advances by
// each sleep, so pauses can be checked without timing anything.
class VirtualClockPlatform : public ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;

  // Reads only the virtual tick, so time moves only through SleepMs on this object.
  std::uint32_t TickMs() override { return now_; }
  // Records the pause and advances the tick instead of sleeping: SleepMs(30) then SleepMs(20)
  // leaves Sleeps() as {30, 20} and TickMs() at 50.
  void SleepMs(std::uint32_t ms) override {
    sleeps_.push_back(ms);
    // Unsigned addition, so the tick wraps to small values past the largest 32-bit count.
    now_ += ms;
  }
  // Every pause in call order, including zero-length ones.
  const std::vector<std::uint32_t>& Sleeps() const { return sleeps_; }

 private:
  // Each instance starts its clock at zero, whatever the inner platform's tick reads.
  std::uint32_t now_ = 0;
  std::vector<std::uint32_t> sleeps_;
};

}  // namespace talven::testing
