// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tests/support/timed_hid_device.h"

#include <algorithm>
#include <utility>

#include "transport/line_state.h"

namespace talven::testing {

using platform::Status;

TimedHidPlatform::TimedHidPlatform(platform::HidDeviceInfo device,
                                   platform::HidReportLengths lengths, std::uint32_t startTick,
                                   platform::Platform& inner)
    : ForwardingPlatform(inner), info_(std::move(device)), lengths_(lengths), start_(startTick) {
  // A new device, on a clock of its own: what the library remembers of lines
  // from earlier runs (the path comes back) does not hold for it.
  ForgetLines();
}

void TimedHidPlatform::Send(std::uint32_t atMs, Bytes report) {
  if (unplugAt_ && atMs >= *unplugAt_) return;  // the device is gone by then
  const auto later =
      std::upper_bound(scheduled_.begin(), scheduled_.end(), atMs,
                       [](std::uint32_t at, const Scheduled& queued) { return at < queued.atMs; });
  scheduled_.insert(later, Scheduled{atMs, std::move(report)});
}

void TimedHidPlatform::Unplug(std::uint32_t atMs) {
  if (unplugAt_ && *unplugAt_ <= atMs) return;
  unplugAt_ = atMs;
  std::erase_if(scheduled_, [&](const Scheduled& queued) { return queued.atMs > atMs; });
}

void TimedHidPlatform::Replug() {
  unplugAt_.reset();
  scheduled_.clear();
  queue_.clear();
  frame_.clear();
}

void TimedHidPlatform::Arrive() {
  while (!scheduled_.empty() && scheduled_.front().atMs <= now_) {
    if (device_ != platform::kNone) queue_.push_back(std::move(scheduled_.front().report));
    scheduled_.pop_front();
  }
}

bool TimedHidPlatform::IsTheDevice(platform::DeviceHandle device) {
  if (device != platform::kNone && device == device_) return true;
  ++strayHandles_;
  return false;
}

Status TimedHidPlatform::ListHidDevices(std::vector<platform::HidDeviceInfo>* devices) {
  devices->clear();
  if (Present()) devices->push_back(info_);
  return Status::kOk;
}

Status TimedHidPlatform::OpenHidDevice(const char* path, platform::DeviceHandle* device,
                                       platform::HidReportLengths* lengths) {
  if (!Present() || info_.path != path) return Status::kNotFound;
  if (device_ != platform::kNone) return Status::kBusy;
  Arrive();  // what came while nobody had it open is gone
  device_ = nextHandle_++;
  *device = device_;
  *lengths = lengths_;
  return Status::kOk;
}

Status TimedHidPlatform::WriteHidReport(platform::DeviceHandle device,
                                        std::span<const std::uint8_t> report,
                                        std::uint32_t /*timeout_ms*/) {
  // The device takes every report at once while it is there.
  if (!IsTheDevice(device)) return Status::kFailed;
  if (!Present()) return Status::kHangUp;
  if (report.size() < 2) return Status::kFailed;
  // Report ID first; the frame ends where its length byte says, and the
  // rest of that report is fill.
  for (const std::uint8_t byte : report.subspan(1)) {
    frame_.push_back(byte);
    if (frame_.size() >= 3 && frame_.size() == 3u + frame_[2]) {
      const Bytes frame = std::exchange(frame_, {});
      if (onFrame_) onFrame_(frame);
      break;
    }
  }
  return Status::kOk;
}

Status TimedHidPlatform::ReadHidReport(platform::DeviceHandle device,
                                       std::span<std::uint8_t> report, std::size_t* count,
                                       std::uint32_t timeout_ms) {
  if (!IsTheDevice(device)) return Status::kFailed;
  Arrive();
  if (queue_.empty()) {
    if (!Present()) return Status::kHangUp;
    // Wait for the next report, the unplugging, or the end of the time-out.
    std::uint32_t until = now_ + timeout_ms;
    if (!scheduled_.empty()) until = std::min(until, scheduled_.front().atMs);
    if (unplugAt_) until = std::min(until, *unplugAt_);
    now_ = std::max(now_, until);
    Arrive();
    if (queue_.empty()) return Present() ? Status::kTimedOut : Status::kHangUp;
  }
  const Bytes next = std::move(queue_.front());
  queue_.pop_front();
  const std::size_t n = std::min(next.size(), report.size());
  std::copy_n(next.begin(), n, report.begin());
  *count = n;
  return Status::kOk;
}

Status TimedHidPlatform::CloseDevice(platform::DeviceHandle device) {
  if (device == platform::kNone || device != device_)
    return ForwardingPlatform::CloseDevice(device);
  device_ = platform::kNone;
  queue_.clear();
  frame_.clear();
  return Status::kOk;
}

}  // namespace talven::testing
