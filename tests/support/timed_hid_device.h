// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// One USB HID card reader whose input reports arrive at given times on a
// virtual clock, as a device sends them. A read takes the oldest report that
// has arrived; when none has, it moves the clock on to the next arrival or
// to the end of its time-out, whichever comes first (a time-out of 0 only
// looks), so nothing is ever slept. Output reports are put back together
// into command frames, which go to a handler that plays the device.
//
// As hidraw does, the host receives only the reports that arrive while it has
// the device open: closing the device drops those not yet read. The device
// can be unplugged at a given time (from then on it is absent, reads and
// writes fail with kHangUp once the reports that came are read, nothing more
// arrives) and plugged in again. The unplugging comes after the reports
// already sent for its time: those still arrive, as they may already have
// been read when the unplugging is told.
//
// Every other platform call goes to the inner platform.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/support/forwarding_platform.h"

namespace talven::testing {

class TimedHidPlatform : public ForwardingPlatform {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using FrameHandler = std::function<void(std::span<const std::uint8_t> frame)>;

  // `device` is what ListHidDevices tells of it while it is present; the
  // report lengths count the report-ID byte.
  TimedHidPlatform(platform::HidDeviceInfo device, platform::HidReportLengths lengths,
                   std::uint32_t startTick, platform::Platform& inner);

  // Milliseconds since the start of the clock.
  std::uint32_t Elapsed() const { return now_; }
  platform::HidReportLengths Lengths() const { return lengths_; }

  // Each command frame (channel, 00, length, command) once its last byte has
  // been written, at the time of that write.
  void OnFrame(FrameHandler handler) { onFrame_ = std::move(handler); }
  // An input report, report ID first, that arrives `atMs` after the start of
  // the clock; reports due at the same time arrive in the order given.
  void Send(std::uint32_t atMs, Bytes report);
  // From `atMs` on the device is gone. Reports sent so far for `atMs` or
  // before still arrive; those for later, and any sent from now on for
  // `atMs` or later, never do.
  void Unplug(std::uint32_t atMs);
  // Present again, with nothing to come.
  void Replug();
  bool Unplugged() const { return unplugAt_ && now_ >= *unplugAt_; }

  // Handles given back that were not live, and whether the device is held.
  int StrayHandles() const { return strayHandles_; }
  bool DeviceOpen() const { return device_ != platform::kNone; }

  std::uint32_t TickMs() override { return start_ + now_; }
  void SleepMs(std::uint32_t ms) override { now_ += ms; }

  Status ListHidDevices(std::vector<platform::HidDeviceInfo>* devices) override;
  Status OpenHidDevice(const char* path, platform::DeviceHandle* device,
                       platform::HidReportLengths* lengths) override;
  Status WriteHidReport(platform::DeviceHandle device, std::span<const std::uint8_t> report,
                        std::uint32_t timeout_ms) override;
  Status ReadHidReport(platform::DeviceHandle device, std::span<std::uint8_t> report,
                       std::size_t* count, std::uint32_t timeout_ms) override;
  Status CloseDevice(platform::DeviceHandle device) override;

 private:
  struct Scheduled {
    std::uint32_t atMs;
    Bytes report;
  };
  bool Present() const { return !Unplugged(); }
  bool IsTheDevice(platform::DeviceHandle device);
  // Moves the reports due by now into the open device's queue, or drops them
  // while it is closed or gone.
  void Arrive();

  platform::HidDeviceInfo info_;
  platform::HidReportLengths lengths_;
  std::uint32_t start_;
  std::uint32_t now_ = 0;
  FrameHandler onFrame_;
  std::deque<Scheduled> scheduled_;
  std::deque<Bytes> queue_;
  std::optional<std::uint32_t> unplugAt_;
  Bytes frame_;  // the command frame being written
  platform::DeviceHandle device_ = platform::kNone;
  std::uint32_t nextHandle_ = 0x300;
  int strayHandles_ = 0;
};

}  // namespace talven::testing
