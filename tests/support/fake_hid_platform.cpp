// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tests/support/fake_hid_platform.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace talven::testing {

using platform::Status;

FakeHidPlatform::Device::Device(std::string devicePath, platform::HidReportLengths reportLengths)
    : path(std::move(devicePath)),
      lengths(reportLengths),
      carrier(reader, reportLengths.input, reportLengths.output) {}

std::string FakeHidPlatform::InterfacePath(std::uint16_t vendorId, std::uint16_t productId,
                                           int instance) {
  char path[128];
  std::snprintf(path, sizeof path,
                "\\\\?\\hid#vid_%04x&pid_%04x#7&2f5d1c3a&0&%04d#"
                "{4d1e55b2-f16f-11cf-88cb-001111000030}",
                unsigned{vendorId}, unsigned{productId}, instance);
  return path;
}

FakeHidPlatform::Device& FakeHidPlatform::AddDevice(std::string path,
                                                    platform::HidReportLengths lengths) {
  devices_.push_back(std::make_unique<Device>(std::move(path), lengths));
  return *devices_.back();
}

FakeHidPlatform::Device* FakeHidPlatform::DeviceFor(platform::DeviceHandle handle) {
  const auto it = openDevices_.find(handle);
  return it == openDevices_.end() ? nullptr : it->second;
}

bool FakeHidPlatform::Bound(platform::HidLibrary library) {
  if (bindings_.count(library) != 0) return true;
  ++strayHandles_;
  return false;
}

void FakeHidPlatform::SleepMs(std::uint32_t ms) {
  sleeps_.push_back(ms);
  events_.push_back("sleep " + std::to_string(ms));
  now_ += ms;
}

Status FakeHidPlatform::BindHidLibrary(platform::HidLibrary* library) {
  if (Status status; Failing(HidCall::kBind, status)) return status;
  *library = nextHandle_++;
  bindings_.insert(*library);
  return Status::kOk;
}

void FakeHidPlatform::ReleaseHidLibrary(platform::HidLibrary library) {
  if (bindings_.erase(library) == 0) ++strayHandles_;
}

Status FakeHidPlatform::OpenHidDeviceList(platform::HidLibrary library,
                                          platform::HidDeviceList* list) {
  if (Status status; Failing(HidCall::kOpenList, status)) return status;
  if (!Bound(library)) return Status::kFailed;
  std::vector<std::string> paths;
  for (const auto& device : devices_) paths.push_back(device->path);
  *list = nextHandle_++;
  lists_[*list] = std::move(paths);
  return Status::kOk;
}

Status FakeHidPlatform::GetHidDevicePath(platform::HidDeviceList list, std::uint32_t index,
                                         std::string* path) {
  if (Status status; Failing(HidCall::kGetPath, status)) return status;
  const auto it = lists_.find(list);
  if (it == lists_.end()) {
    ++strayHandles_;
    return Status::kFailed;
  }
  if (index >= it->second.size()) return Status::kEndOfList;
  *path = it->second[index];
  return Status::kOk;
}

void FakeHidPlatform::CloseHidDeviceList(platform::HidDeviceList list) {
  if (lists_.erase(list) == 0) ++strayHandles_;
}

Status FakeHidPlatform::OpenHidDevice(const char* path, platform::DeviceHandle* device) {
  if (Status status; Failing(HidCall::kOpenDevice, status)) return status;
  const auto it = std::find_if(devices_.begin(), devices_.end(),
                               [&](const auto& candidate) { return candidate->path == path; });
  if (it == devices_.end()) return Status::kNotFound;
  // Opened for writing while the first handle shares reading only.
  if ((*it)->open) return Status::kBusy;
  (*it)->open = true;
  *device = nextDeviceHandle_ != platform::kNone ? std::exchange(nextDeviceHandle_, platform::kNone)
                                                 : nextHandle_++;
  openDevices_[*device] = it->get();
  return Status::kOk;
}

Status FakeHidPlatform::GetHidPreparsedData(platform::HidLibrary library,
                                            platform::DeviceHandle device,
                                            platform::HidPreparsedData* data) {
  if (Status status; Failing(HidCall::kPreparsed, status)) return status;
  Device* opened = DeviceFor(device);
  if (!Bound(library) || opened == nullptr) return Status::kFailed;
  *data = nextHandle_++;
  preparsed_[*data] = opened;
  return Status::kOk;
}

Status FakeHidPlatform::GetHidCaps(platform::HidLibrary library, platform::HidPreparsedData data,
                                   platform::HidReportLengths* lengths) {
  if (Status status; Failing(HidCall::kCaps, status)) return status;
  const auto it = preparsed_.find(data);
  if (!Bound(library) || it == preparsed_.end()) return Status::kFailed;
  *lengths = it->second->lengths;
  return Status::kOk;
}

Status FakeHidPlatform::FreeHidPreparsedData(platform::HidLibrary library,
                                             platform::HidPreparsedData data) {
  // The handle is spent whatever the result.
  if (preparsed_.erase(data) == 0) ++strayHandles_;
  if (Status status; Failing(HidCall::kFree, status)) return status;
  return Bound(library) ? Status::kOk : Status::kFailed;
}

Status FakeHidPlatform::WriteHidReport(platform::DeviceHandle device,
                                       std::span<const std::uint8_t> report) {
  if (Status status; Failing(HidCall::kWrite, status)) return status;
  Device* opened = DeviceFor(device);
  if (opened == nullptr) return Status::kFailed;
  events_.push_back("write");
  opened->outputReports.emplace_back(report.begin(), report.end());
  if (opened->answers) opened->carrier.WriteOutputReport(report);
  if (afterWrite_) afterWrite_();
  return Status::kOk;
}

Status FakeHidPlatform::ReadHidReport(platform::DeviceHandle device, std::span<std::uint8_t> report,
                                      std::size_t* count, std::uint32_t timeout_ms) {
  if (Status status; Failing(HidCall::kRead, status)) return status;
  readTimeouts_.push_back(timeout_ms);
  Device* opened = DeviceFor(device);
  if (opened == nullptr) return Status::kFailed;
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
