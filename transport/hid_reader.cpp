// Binding the system HID services, finding the model's device, opening,
// closing and reporting presence.
#include "transport/hid_reader.h"

#include <array>
#include <cstdio>

#include "transport/device_close.h"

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

std::int32_t HidReader::BindHidLibrary() {
  if (hidLibrary_) return 0;
  platform::Platform& system = platform::CurrentPlatform();
  platform::HidLibrary library = platform::kNone;
  switch (system.BindHidLibrary(&library)) {
    case Status::kOk:
      hidLibrary_ = platform::ScopedHidLibrary(system, library);
      return 0;
    case Status::kMissingEntry:
      return kEntryPointMissing;
    default:
      return kLibraryDoesNotLoad;
  }
}

std::int32_t HidReader::FindDevicePath(std::string* path) {
  if (path == nullptr) return kNoPathBuffer;
  path->clear();
  if (BindHidLibrary() != 0) return kSearchFailed;

  platform::Platform& system = platform::CurrentPlatform();
  platform::HidDeviceList list = platform::kNone;
  if (system.OpenHidDeviceList(hidLibrary_.Get(), &list) != Status::kOk) return kSearchFailed;
  const platform::ScopedHidDeviceList listOwner(system, list);

  const DevicePattern pattern = MakePattern(vendorId_, productId_);
  std::string candidate;
  for (std::uint32_t index = 0;; ++index) {
    const Status step = system.GetHidDevicePath(list, index, &candidate);
    if (step == Status::kEndOfList) return 0;  // no match: the path stays empty
    if (step != Status::kOk) return kSearchFailed;
    // Byte for byte: upper-case markers or digits do not match.
    if (candidate.find(pattern.data()) != std::string::npos) {
      path->swap(candidate);
      return 0;
    }
  }
}

ReaderHandle HidReader::Open(const char* /*name*/) {
  std::string path;
  if (FindDevicePath(&path) != 0 || path.empty()) return 0;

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
  SetHandle(device.Release());
  return handle;
}

ReaderHandle HidReader::MoveHandle(ReaderHandle lowest) {
  const ReaderHandle moved = MoveDeviceHandle(GetHandle(), lowest);
  if (moved != 0) SetHandle(moved);
  return moved;
}

std::int32_t HidReader::Close() {
  return CloseDeviceHandle(GetHandle());
}

std::int32_t HidReader::QueryStatus(const char* name, std::int32_t* status) {
  if (Reader::QueryStatus(name, status) != 0) return kNullStatusPointer;
  std::string path;
  if (FindDevicePath(&path) != 0) {
    *status = presence::kUndetermined;
  } else {
    *status = path.empty() ? presence::kAbsent : presence::kPresent;
  }
  return 0;
}

}  // namespace talven
