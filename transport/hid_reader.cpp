// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Finding the model's device among the HID devices present, opening,
// closing and reporting presence.
#include "transport/hid_reader.h"

#include <vector>

#include "trace/trace.h"

namespace talven {

using platform::Status;

HidReader::Search HidReader::FindDevicePath(std::string& path) {
  path.clear();
  std::vector<platform::HidDeviceInfo> devices;
  if (platform::CurrentPlatform().ListHidDevices(&devices) != Status::kOk) return Search::kFailed;
  for (platform::HidDeviceInfo& device : devices) {
    if (usbInterface_ && device.usb != usbInterface_) continue;
    // Tied to a place: another model, or a device that took the place since,
    // is not this reader, and no device elsewhere is either.
    if (device.vendorId != vendorId_ || device.productId != productId_) {
      if (usbInterface_) return Search::kNotFound;
      continue;
    }
    path.swap(device.path);
    return Search::kFound;
  }
  return Search::kNotFound;
}

ReaderHandle HidReader::Open(const char* /*name*/) {
  std::string path;
  if (FindDevicePath(path) != Search::kFound) return 0;
  // One reader of the process per device, whatever the system allows: two
  // would read each other's answers.
  if (!JoinLine(path)) {
    trace::Note(trace::ReaderMark{}, "not opened: the device is held by another reader");
    return 0;
  }
  platform::DeviceHandle handle = platform::kNone;
  platform::HidReportLengths lengths;
  if (platform::CurrentPlatform().OpenHidDevice(path.c_str(), &handle, &lengths) != Status::kOk) {
    LeaveLine();
    return 0;
  }
  reportLengths_ = lengths;
  SetHandle(handle);
  return handle;
}

Presence HidReader::QueryStatus(const char* /*name*/) {
  std::string path;
  switch (FindDevicePath(path)) {
    case Search::kFound:
      return Presence::kPresent;
    case Search::kNotFound:
      return Presence::kAbsent;
    case Search::kFailed:
      break;
  }
  return Presence::kUndetermined;
}

}  // namespace talven
