// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Binding the system HID services, finding the model's device, opening,
// closing and reporting presence.
#include "transport/hid_reader.h"

#include <array>
#include <cstdio>

#include "trace/trace.h"

namespace talven {
namespace {

using platform::Status;

// "vid_%04x&pid_%04x": 17 characters and the terminating zero.
using DevicePattern = std::array<char, 18>;

DevicePattern MakePattern(std::uint32_t vendorId, std::uint32_t productId) {
  DevicePattern pattern{};
  std::snprintf(pattern.data(), pattern.size(), "vid_%04x&pid_%04x",
                static_cast<unsigned>(vendorId & 0xFFFFu),
                static_cast<unsigned>(productId & 0xFFFFu));
  return pattern;
}

}  // namespace

HidReader::Binding HidReader::BindHidLibrary() {
  if (hidLibrary_) return Binding::kBound;
  platform::Platform& system = platform::CurrentPlatform();
  platform::HidLibrary library = platform::kNone;
  switch (system.BindHidLibrary(&library)) {
    case Status::kOk:
      hidLibrary_ = platform::ScopedHidLibrary(system, library);
      return Binding::kBound;
    case Status::kMissingEntry:
      return Binding::kEntryPointMissing;
    default:
      return Binding::kLibraryDoesNotLoad;
  }
}

HidReader::Search HidReader::FindDevicePath(std::string& path) {
  path.clear();
  if (BindHidLibrary() != Binding::kBound) return Search::kFailed;

  platform::Platform& system = platform::CurrentPlatform();
  const DevicePattern pattern = MakePattern(vendorId_, productId_);
  std::string candidate;
  if (usbInterface_) {
    switch (system.FindUsbHidDevice(*usbInterface_, &candidate)) {
      case Status::kOk:
        // Another model, or a device that took the place since, is not this reader.
        if (candidate.find(pattern.data()) == std::string::npos) return Search::kNotFound;
        path.swap(candidate);
        return Search::kFound;
      case Status::kNotFound:
        return Search::kNotFound;
      default:
        return Search::kFailed;
    }
  }

  platform::HidDeviceList list = platform::kNone;
  if (system.OpenHidDeviceList(hidLibrary_.Get(), &list) != Status::kOk) return Search::kFailed;
  const platform::ScopedHidDeviceList listOwner(system, list);

  for (std::uint32_t index = 0;; ++index) {
    const Status step = system.GetHidDevicePath(list, index, &candidate);
    if (step == Status::kEndOfList) return Search::kNotFound;
    if (step != Status::kOk) return Search::kFailed;
    // Byte for byte: upper-case markers or digits do not match.
    if (candidate.find(pattern.data()) != std::string::npos) {
      path.swap(candidate);
      return Search::kFound;
    }
  }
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
  // Leaves the line on every way out until the device is the reader's.
  struct LineClaim {
    HidReader& reader;
    bool kept = false;
    ~LineClaim() {
      if (!kept) reader.LeaveLine();
    }
  } claim{*this};

  platform::Platform& system = platform::CurrentPlatform();
  platform::DeviceHandle handle = platform::kNone;
  if (system.OpenHidDevice(path.c_str(), &handle) != Status::kOk) return 0;
  // Closes the device on every way out until it is handed to the reader.
  platform::ScopedDevice device(system, handle);

  platform::HidPreparsedData preparsed = platform::kNone;
  if (system.GetHidPreparsedData(hidLibrary_.Get(), handle, &preparsed) != Status::kOk) return 0;
  platform::HidReportLengths lengths;
  const Status caps = system.GetHidCaps(hidLibrary_.Get(), preparsed, &lengths);
  const Status freed = system.FreeHidPreparsedData(hidLibrary_.Get(), preparsed);
  if (caps != Status::kOk || freed != Status::kOk) return 0;

  reportLengths_ = lengths;
  claim.kept = true;
  SetHandle(device.Release());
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
