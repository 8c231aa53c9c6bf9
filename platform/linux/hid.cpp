// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// HID device I/O through Linux hidraw.
//
// Reports are presented as Windows presents them: report ID first. hidraw
// already expects that on writes, but on reads it leaves the ID byte out for
// devices that use no report IDs; for those a 0 is put in front. Whether a
// device numbers its reports is learnt from its report descriptor, which is
// also where the report lengths come from (Linux's "preparsed data").
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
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

Status SystemPlatform::OpenHidDevice(const char* path, DeviceHandle* device) try {
  if (path == nullptr) return Status::kFailed;
  // The node is the path up to the '#' behind which the IDs stand.
  std::string node(path);
  if (const std::size_t mark = node.rfind('#'); mark != std::string::npos) node.resize(mark);
  const int fd = posix::OpenDescriptor(node.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return FromErrno(errno, "open");
  // hidraw gives every open file every input report: a second holder, in
  // this process or another (pcscd and an application), would read the
  // other's answers. An exclusive flock() claims the node; it goes with the
  // last descriptor of this open file.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const Status claimed = FromErrno(errno, "flock");  // EWOULDBLOCK: busy
    ::close(fd);
    return claimed;
  }
  // A descriptor number may have served an earlier device.
  {
    sync::MutexLock lock(state_->hid.mutex);
    state_->hid.numberedReports.erase(fd);
  }
  *device = posix::ToHandle(fd);
  return Status::kOk;
} catch (const std::bad_alloc&) {
  return Status::kNoMemory;
}

Status SystemPlatform::GetHidPreparsedData(HidLibrary, DeviceHandle device,
                                           HidPreparsedData* data) try {
  int size = 0;
  if (::ioctl(ToFd(device), HIDIOCGRDESCSIZE, &size) != 0) {
    return FromErrno(errno, "ioctl(HIDIOCGRDESCSIZE)");
  }
  if (size < 0 || size > HID_MAX_DESCRIPTOR_SIZE) return Status::kFailed;
  hidraw_report_descriptor descriptor{};
  descriptor.size = static_cast<__u32>(size);
  if (::ioctl(ToFd(device), HIDIOCGRDESC, &descriptor) != 0) {
    return FromErrno(errno, "ioctl(HIDIOCGRDESC)");
  }
  linux_os::HidDescriptor record{ToFd(device),
                                 {descriptor.value, descriptor.value + descriptor.size}};
  sync::MutexLock lock(state_->hid.mutex);
  const HidPreparsedData handle = state_->hid.descriptors.Add(std::move(record));
  if (handle == kNone) return Status::kNoMemory;
  *data = handle;
  return Status::kOk;
} catch (const std::bad_alloc&) {
  return Status::kNoMemory;
}

Status SystemPlatform::GetHidCaps(HidLibrary, HidPreparsedData data,
                                  HidReportLengths* lengths) try {
  sync::MutexLock lock(state_->hid.mutex);
  const linux_os::HidDescriptor* descriptor = state_->hid.descriptors.Find(data);
  if (descriptor == nullptr) return Status::kFailed;
  const auto layout = linux_os::ParseHidReportDescriptor(descriptor->bytes);
  if (!layout) return Status::kFailed;
  state_->hid.numberedReports[descriptor->fd] = layout->numberedReports;
  *lengths = layout->lengths;
  return Status::kOk;
} catch (const std::bad_alloc&) {
  return Status::kNoMemory;
}

Status SystemPlatform::FreeHidPreparsedData(HidLibrary, HidPreparsedData data) {
  sync::MutexLock lock(state_->hid.mutex);
  return state_->hid.descriptors.Take(data) ? Status::kOk : Status::kFailed;
}

Status SystemPlatform::WriteHidReport(DeviceHandle device, std::span<const std::uint8_t> report) {
  for (;;) {
    if (::write(ToFd(device), report.data(), report.size()) >= 0) return Status::kOk;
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

  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready > 0) break;
    if (ready == 0) return Status::kTimedOut;
    if (errno != EINTR) return FromErrno(errno, "poll");
  }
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
