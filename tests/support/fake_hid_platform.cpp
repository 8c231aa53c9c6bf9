// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tests/support/fake_hid_platform.h"

#include <algorithm>
#include <string>
#include <utility>

#include "transport/line_state.h"

namespace talven::testing {

using platform::Status;

FakeHidPlatform::Device::Device(platform::HidDeviceInfo listed,
                                platform::HidReportLengths reportLengths)
    : info(std::move(listed)),
      lengths(reportLengths),
      carrier(reader, reportLengths.input, reportLengths.output) {}

FakeHidPlatform::FakeHidPlatform(platform::Platform& inner) : ForwardingPlatform(inner) {
  // New devices on a clock of their own: what the library remembers of lines
  // from earlier fakes (their paths come back) does not hold for them.
  ForgetLines();
}

FakeHidPlatform::Device& FakeHidPlatform::AddDevice(std::uint16_t vendorId, std::uint16_t productId,
                                                    platform::HidReportLengths lengths,
                                                    std::string path) {
  if (path.empty()) path = "fake-hid-" + std::to_string(devices_.size() + 1);
  devices_.push_back(std::make_unique<Device>(
      platform::HidDeviceInfo{std::move(path), vendorId, productId, std::nullopt}, lengths));
  return *devices_.back();
}

FakeHidPlatform::Device* FakeHidPlatform::DeviceFor(platform::DeviceHandle handle) {
  const auto it = openDevices_.find(handle);
  return it == openDevices_.end() ? nullptr : it->second;
}

void FakeHidPlatform::SleepMs(std::uint32_t ms) {
  sleeps_.push_back(ms);
  events_.push_back("sleep " + std::to_string(ms));
  now_ += ms;
}

Status FakeHidPlatform::ListHidDevices(std::vector<platform::HidDeviceInfo>* devices) {
  if (Status status; Failing(HidCall::kList, status)) return status;
  std::vector<platform::HidDeviceInfo> listed;
  for (const auto& device : devices_) {
    if (device->listed) listed.push_back(device->info);
  }
  *devices = std::move(listed);
  return Status::kOk;
}

Status FakeHidPlatform::OpenHidDevice(const char* path, platform::DeviceHandle* device,
                                      platform::HidReportLengths* lengths) {
  if (Status status; Failing(HidCall::kOpen, status)) return status;
  const auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& candidate) {
    return candidate->listed && candidate->info.path == path;
  });
  if (it == devices_.end()) return Status::kNotFound;
  // Claimed by the first open until it is closed.
  if ((*it)->open) return Status::kBusy;
  (*it)->open = true;
  *device = nextDeviceHandle_ != platform::kNone ? std::exchange(nextDeviceHandle_, platform::kNone)
                                                 : nextHandle_++;
  *lengths = (*it)->lengths;
  openDevices_[*device] = it->get();
  return Status::kOk;
}

Status FakeHidPlatform::WriteHidReport(platform::DeviceHandle device,
                                       std::span<const std::uint8_t> report,
                                       std::uint32_t timeout_ms) {
  writeTimeouts_.push_back(timeout_ms);
  // A write that fails is over when the call returns: the device took none
  // of the report.
  if (Status status; Failing(HidCall::kWrite, status)) return status;
  Device* opened = DeviceFor(device);
  if (opened == nullptr) {
    ++strayHandles_;
    return Status::kFailed;
  }
  events_.push_back("write");
  opened->outputReports.emplace_back(report.begin(), report.end());
  if (opened->answers) opened->carrier.WriteOutputReport(report);
  if (afterWrite_) afterWrite_();
  return Status::kOk;
}

Status FakeHidPlatform::ReadHidReport(platform::DeviceHandle device, std::span<std::uint8_t> report,
                                      std::size_t* count, std::uint32_t timeout_ms) {
  readTimeouts_.push_back(timeout_ms);
  if (Status status; Failing(HidCall::kRead, status)) return status;
  Device* opened = DeviceFor(device);
  if (opened == nullptr) {
    ++strayHandles_;
    return Status::kFailed;
  }
  Bytes next;
  // A device with nothing to say lets the whole timeout pass.
  if (!opened->carrier.ReadInputReport(next)) {
    // On the clock in force: this fake's own, or that of a fake chained
    // outside it, which a reader waiting for quiet reads.
    if (&platform::CurrentPlatform() == this) {
      now_ += timeout_ms;
    } else {
      platform::CurrentPlatform().SleepMs(timeout_ms);
    }
    return Status::kTimedOut;
  }
  events_.push_back("read");
  const std::size_t n = std::min(next.size(), report.size());
  std::copy_n(next.begin(), n, report.begin());
  opened->inputReportsRead.emplace_back(next.begin(),
                                        next.begin() + static_cast<std::ptrdiff_t>(n));
  *count = n;
  return Status::kOk;
}

Status FakeHidPlatform::CloseDevice(platform::DeviceHandle device) {
  const auto it = openDevices_.find(device);
  if (it == openDevices_.end()) return ForwardingPlatform::CloseDevice(device);
  // A refused close leaves the device open and the handle the caller's.
  if (Status status; Failing(HidCall::kClose, status)) return status;
  it->second->open = false;
  openDevices_.erase(it);
  return Status::kOk;
}

Status FakeHidPlatform::MoveDevice(platform::DeviceHandle device, std::uint32_t lowest,
                                   platform::DeviceHandle* moved) {
  const auto it = openDevices_.find(device);
  if (it == openDevices_.end()) return ForwardingPlatform::MoveDevice(device, lowest, moved);
  if (Status status; Failing(HidCall::kMove, status)) return status;
  Device* opened = it->second;
  openDevices_.erase(it);
  openDevices_[lowest] = opened;
  *moved = lowest;
  return Status::kOk;
}

}  // namespace talven::testing
