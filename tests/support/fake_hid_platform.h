// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// HID devices that exist only in the test: each is a simulated card reader
// behind a report carrier, with the IDs, place on the USB and report lengths
// a test gives it. Every HID platform call can be made to fail. Sleeps are
// recorded on a virtual clock instead of slept. Non-HID calls go to the inner
// platform (the native backend unless a test chains fakes).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/hid_report_carrier.h"
#include "sim/simulated_card_reader.h"
#include "tests/support/call_failures.h"
#include "tests/support/forwarding_platform.h"

namespace talven::testing {

// One kind per HID call of the platform, and the two calls on any device.
enum class HidCall { kList, kOpen, kWrite, kRead, kClose, kMove, kCount };

class FakeHidPlatform : public ForwardingPlatform {
 public:
  using Bytes = std::vector<std::uint8_t>;

  struct Device {
    Device(platform::HidDeviceInfo listed, platform::HidReportLengths reportLengths);
    // What ListHidDevices tells of it; a test may change it (a place on the
    // USB, other IDs) while the device is present.
    platform::HidDeviceInfo info;
    platform::HidReportLengths lengths;
    sim::SimulatedCardReader reader;
    sim::HidReportCarrier carrier;
    std::vector<Bytes> outputReports;     // every report written to it, in order
    std::vector<Bytes> inputReportsRead;  // every report the host read, as it got it
    // False: written reports do not reach the simulated reader, so only the
    // input reports that a test queues on the carrier ever come back.
    bool answers = true;
    // False: left out of the list, as a device unplugged (what is open stays
    // open).
    bool listed = true;
    bool open = false;
  };

  explicit FakeHidPlatform(platform::Platform& inner = platform::NativePlatform());

  // Adds a device behind the ones already present, listed after them; it
  // stays at its address. Its path is "fake-hid-<n>" (n counting this fake's
  // devices from 1) unless one is given; the reader finds it by its IDs.
  Device& AddDevice(std::uint16_t vendorId, std::uint16_t productId,
                    platform::HidReportLengths lengths = {8, 8}, std::string path = {});
  // The handle that the next OpenHidDevice gives (one call), instead of the
  // next of the fake's own.
  void OpenNextDeviceAs(platform::DeviceHandle handle) { nextDeviceHandle_ = handle; }
  // The device opened under a handle, or null.
  Device* DeviceFor(platform::DeviceHandle handle);

  // From now on, every call of that kind after `after` more successful ones
  // fails with `status`, until Heal.
  void Fail(HidCall call, Status status = Status::kFailed, int after = 0) {
    failures_.Fail(call, status, after);
  }
  void Heal(HidCall call) { failures_.Heal(call); }
  // Calls of that kind made so far, failed ones included.
  int Calls(HidCall call) const { return failures_.Calls(call); }
  // Calls made to fail so far, of every kind.
  int FailedCalls() const { return failures_.Failed(); }

  // The devices still open.
  std::size_t OpenDevices() const { return openDevices_.size(); }
  // Reports written to or read from a handle that is not open.
  int StrayHandles() const { return strayHandles_; }

  // Runs after every output report written from now on (null: none), as a
  // device that answers in its own way would.
  void AfterWrite(std::function<void()> hook) { afterWrite_ = std::move(hook); }

  // "write", "read" and "sleep <ms>", in the order they happened.
  const std::vector<std::string>& Events() const { return events_; }
  const std::vector<std::uint32_t>& Sleeps() const { return sleeps_; }
  // The timeout_ms of every read and every write asked for, failed ones
  // included, in order.
  const std::vector<std::uint32_t>& ReadTimeouts() const { return readTimeouts_; }
  const std::vector<std::uint32_t>& WriteTimeouts() const { return writeTimeouts_; }

  std::uint32_t TickMs() override { return now_; }
  void SleepMs(std::uint32_t ms) override;

  Status ListHidDevices(std::vector<platform::HidDeviceInfo>* devices) override;
  Status OpenHidDevice(const char* path, platform::DeviceHandle* device,
                       platform::HidReportLengths* lengths) override;
  Status WriteHidReport(platform::DeviceHandle device, std::span<const std::uint8_t> report,
                        std::uint32_t timeout_ms) override;
  Status ReadHidReport(platform::DeviceHandle device, std::span<std::uint8_t> report,
                       std::size_t* count, std::uint32_t timeout_ms) override;
  Status CloseDevice(platform::DeviceHandle device) override;
  // Moves an open device to `lowest`, which the fake takes as free.
  Status MoveDevice(platform::DeviceHandle device, std::uint32_t lowest,
                    platform::DeviceHandle* moved) override;

 private:
  // Counts the call and tells whether it is to fail, and how.
  bool Failing(HidCall call, Status& status) { return failures_.Failing(call, status); }

  std::vector<std::unique_ptr<Device>> devices_;
  CallFailures<HidCall> failures_;
  std::uint32_t nextHandle_ = 0x100;
  platform::DeviceHandle nextDeviceHandle_ = platform::kNone;
  std::map<platform::DeviceHandle, Device*> openDevices_;
  int strayHandles_ = 0;
  std::vector<std::string> events_;
  std::vector<std::uint32_t> sleeps_;
  std::vector<std::uint32_t> readTimeouts_;
  std::vector<std::uint32_t> writeTimeouts_;
  std::uint32_t now_ = 0;
  std::function<void()> afterWrite_;
};

}  // namespace talven::testing
