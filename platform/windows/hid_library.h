// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Hid.dll, bound for the length of one call: its declarations, and the owner
// of one reference on it with the entry points the backend uses.
//
// Hid.dll is loaded at run time, so its few types are declared here, as its
// public documentation describes them, rather than taken from a header.
// SetupAPI is an ordinary system library (linked as setupapi).
#pragma once

#include "platform/windows/windows_support.h"
// windows_support.h first: setupapi.h needs the base Windows types.
#include <setupapi.h>

#include <memory>
#include <type_traits>

namespace talven::platform::windows {

// PHIDP_PREPARSED_DATA: opaque, handed out and taken back by Hid.dll.
using PreparsedData = void*;

// HIDD_ATTRIBUTES: a device's IDs. `Size` is set to the record's size before
// the call.
struct HiddAttributes {
  ULONG Size;
  USHORT VendorID;
  USHORT ProductID;
  USHORT VersionNumber;
};
static_assert(sizeof(HiddAttributes) == 12);

// HIDP_CAPS: the capabilities of a HID top-level collection. Only the report
// lengths are read; each counts the report-ID byte.
struct HidpCaps {
  USHORT Usage;
  USHORT UsagePage;
  USHORT InputReportByteLength;
  USHORT OutputReportByteLength;
  USHORT FeatureReportByteLength;
  USHORT Reserved[17];
  USHORT NumberLinkCollectionNodes;
  USHORT NumberInputButtonCaps;
  USHORT NumberInputValueCaps;
  USHORT NumberInputDataIndices;
  USHORT NumberOutputButtonCaps;
  USHORT NumberOutputValueCaps;
  USHORT NumberOutputDataIndices;
  USHORT NumberFeatureButtonCaps;
  USHORT NumberFeatureValueCaps;
  USHORT NumberFeatureDataIndices;
};
static_assert(sizeof(HidpCaps) == 64);

// HIDP_STATUS_SUCCESS, the NTSTATUS of a HidP_ call that worked.
inline constexpr LONG kHidpStatusSuccess = 0x00110000;

// The five entry points, in the order they are looked up.
using HidDGetHidGuid = void(WINAPI*)(GUID* guid);
using HidDGetAttributes = BOOLEAN(WINAPI*)(HANDLE device, HiddAttributes* attributes);
using HidDGetPreparsedData = BOOLEAN(WINAPI*)(HANDLE device, PreparsedData* data);
using HidPGetCaps = LONG(WINAPI*)(PreparsedData data, HidpCaps* caps);
using HidDFreePreparsedData = BOOLEAN(WINAPI*)(PreparsedData data);

struct HidEntries {
  HidDGetHidGuid getHidGuid = nullptr;
  HidDGetAttributes getAttributes = nullptr;
  HidDGetPreparsedData getPreparsedData = nullptr;
  HidPGetCaps getCaps = nullptr;
  HidDFreePreparsedData freePreparsedData = nullptr;
};

// One reference on Hid.dll, with every entry point found in it, given back
// when the object goes. Each call that needs Hid.dll binds it for itself and
// nothing of it outlives the call, so no state is shared between threads.
// A default-made object holds nothing until Bind fills it.
class HidLibrary {
 public:
  // Loads Hid.dll and finds the five entry points: kNotFound when it does not
  // load, kMissingEntry when any entry is missing. *library is set on kOk
  // only; on failure nothing stays loaded.
  static Status Bind(HidLibrary* library);

  const HidEntries& Entries() const { return entries_; }

 private:
  struct FreeModule {
    void operator()(HMODULE module) const { ::FreeLibrary(module); }
  };
  std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeModule> module_;
  HidEntries entries_;
};

// Reads the IDs of the device at `path` into *device through Hid.dll, on a
// handle opened with no access rights: an open that asks for no access is
// not refused by the sharing mode of another open, so a device that another
// program holds (as the system holds a keyboard) still tells its IDs. The
// system's failure when the device cannot be opened or does not answer.
Status ReadHidDeviceIds(const HidLibrary& hid, const char* path, HidDeviceInfo* device);

}  // namespace talven::platform::windows
