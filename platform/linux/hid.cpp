// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// HID device I/O through Linux hidraw.
//
// Reports are presented as Windows presents them: report ID first. hidraw
// already expects that on writes, but on reads it leaves the ID byte out for
// devices that use no report IDs; for those a 0 is put in front. Whether a
// device numbers its reports is learnt from its report descriptor, which is
// also where the report lengths come from.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <new>

#include "platform/linux/hid_descriptor.h"
#include "platform/linux/system_state.h"
#include "platform/posix/posix_support.h"
#include "sync/mutex.h"

namespace talven::platform {

using posix::FromErrno;
using posix::ToFd;

linux_os::ScopedDescriptor::~ScopedDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// The node's report layout, from its report descriptor.
Status ReadReportLayout(int fd, linux_os::HidReportLayout* layout) {
  int size = 0;
  if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) != 0) return FromErrno(errno, "ioctl(HIDIOCGRDESCSIZE)");
  if (size < 0 || size > HID_MAX_DESCRIPTOR_SIZE) return Status::kFailed;
  hidraw_report_descriptor descriptor{};
  descriptor.size = static_cast<__u32>(size);
  if (::ioctl(fd, HIDIOCGRDESC, &descriptor) != 0) return FromErrno(errno, "ioctl(HIDIOCGRDESC)");
  const auto parsed = linux_os::ParseHidReportDescriptor(
      std::span<const std::uint8_t>(descriptor.value, descriptor.size));
  if (!parsed) return Status::kFailed;
  *layout = *parsed;
  return Status::kOk;
}

// Milliseconds left until `deadline`, for poll(): 0 once it has passed.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
          .count();
  return left > 0 ? static_cast<int>(std::min<long long>(left, INT_MAX)) : 0;
}

// Waits until the node has `events`, the deadline passes (kTimedOut) or the
// wait fails.
Status WaitFor(int fd, short events, std::uint32_t timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    pollfd waiting{fd, events, 0};
    const int ready = ::poll(&waiting, 1, MillisecondsLeft(deadline));
    if (ready > 0) return Status::kOk;
    if (ready == 0) return Status::kTimedOut;
    if (errno != EINTR) return FromErrno(errno, "poll");
  }
}

}  // namespace

Status SystemPlatform::OpenHidDevice(const char* path, DeviceHandle* device,
                                     HidReportLengths* lengths) try {
  if (path == nullptr) return Status::kFailed;
  const int fd = posix::OpenDescriptor(path, O_RDWR | O_NOCTTY);
  if (fd < 0) return FromErrno(errno, "open");
  linux_os::ScopedDescriptor owner(fd);
  // hidraw gives every open file every input report: a second holder, in
  // this process or another (pcscd and an application), would read the
  // other's answers. An exclusive flock() claims the node; it goes with the
  // last descriptor of this open file.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return FromErrno(errno, "flock");  // EWOULDBLOCK: busy
  linux_os::HidReportLayout layout;
  if (const Status read = ReadReportLayout(fd, &layout); read != Status::kOk) return read;
  {
    // A descriptor number may have served an earlier device.
    sync::MutexLock lock(state_->hid.mutex);
    state_->hid.numberedReports.insert_or_assign(fd, layout.numberedReports);
  }
  owner.Release();
  *device = posix::ToHandle(fd);
  *lengths = layout.lengths;
  return Status::kOk;
} catch (const std::bad_alloc&) {
  return Status::kNoMemory;
}

Status SystemPlatform::WriteHidReport(DeviceHandle device, std::span<const std::uint8_t> report,
                                      std::uint32_t timeout_ms) {
  const int fd = ToFd(device);
  // hidraw always takes a write at once and hands it to the device; the USB
  // HID driver then ends one the device does not take after its own 5 s.
  // The wait bounds a node that holds writes back.
  if (const Status ready = WaitFor(fd, POLLOUT, timeout_ms); ready != Status::kOk) return ready;
  for (;;) {
    if (::write(fd, report.data(), report.size()) >= 0) return Status::kOk;
    if (errno != EINTR) return FromErrno(errno, "write");
  }
}

Status SystemPlatform::ReadHidReport(DeviceHandle device, std::span<std::uint8_t> report,
                                     std::size_t* count, std::uint32_t timeout_ms) {
  if (report.empty()) return Status::kFailed;
  const int fd = ToFd(device);
  bool idFromDevice = false;
  {
    sync::MutexLock lock(state_->hid.mutex);
    const auto numbered = state_->hid.numberedReports.find(fd);
    idFromDevice = numbered != state_->hid.numberedReports.end() && numbered->second;
  }
  const std::span<std::uint8_t> target = idFromDevice ? report : report.subspan(1);

  if (const Status ready = WaitFor(fd, POLLIN, timeout_ms); ready != Status::kOk) return ready;
  ssize_t n = 0;
  do {
    n = ::read(fd, target.data(), target.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return FromErrno(errno, "read");
  if (n == 0) return Status::kHangUp;
  if (!idFromDevice) report[0] = 0x00;
  *count = static_cast<std::size_t>(n) + (idFromDevice ? 0 : 1);
  return Status::kOk;
}

}  // namespace talven::platform
