// The HID declarations that the Windows backend needs, and what it keeps
// behind its HID handles.
//
// Hid.dll is loaded at run time, so its few types are declared here, as its
// public documentation describes them, rather than taken from a header.
// SetupAPI is an ordinary system library (linked as setupapi).
#pragma once

#include "platform/windows/windows_support.h"
// windows_support.h first: setupapi.h needs the base Windows types.
#include <setupapi.h>

#include <mutex>
#include <optional>

#include "platform/handle_table.h"

namespace talven::platform::windows {

// PHIDP_PREPARSED_DATA: opaque, handed out and taken back by Hid.dll.
using PreparsedData = void*;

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
using HidDGetAttributes = BOOLEAN(WINAPI*)(HANDLE device, void* attributes);  // never called
using HidDGetPreparsedData = BOOLEAN(WINAPI*)(HANDLE device, PreparsedData* data);
using HidPGetCaps = LONG(WINAPI*)(PreparsedData data, HidpCaps* caps);
using HidDFreePreparsedData = BOOLEAN(WINAPI*)(PreparsedData data);

// One reference on Hid.dll and the entries found in it: all or none.
struct HidBinding {
  HMODULE module = nullptr;
  HidDGetHidGuid getHidGuid = nullptr;
  HidDGetAttributes getAttributes = nullptr;
  HidDGetPreparsedData getPreparsedData = nullptr;
  HidPGetCaps getCaps = nullptr;
  HidDFreePreparsedData freePreparsedData = nullptr;
};

struct HidInterfaceList {
  HDEVINFO info = INVALID_HANDLE_VALUE;
  GUID interfaceClass{};
};

struct HidPreparsed {
  PreparsedData data = nullptr;
};

// The tables are guarded by `mutex`, held only while an entry is looked up,
// copied, added or taken: never across a call into Hid.dll or SetupAPI.
struct HidState {
  std::mutex mutex;
  HandleTable<HidBinding> bindings;
  HandleTable<HidInterfaceList> lists;
  HandleTable<HidPreparsed> preparsed;
};

// A copy of what stands behind a handle, taken under the lock, or nullopt.
template <typename T>
std::optional<T> Lookup(HidState& state, HandleTable<T>& table, std::uint32_t handle) {
  std::lock_guard lock(state.mutex);
  const T* value = table.Find(handle);
  return value == nullptr ? std::nullopt : std::optional<T>(*value);
}

template <typename T>
std::uint32_t Store(HidState& state, HandleTable<T>& table, T value) {
  std::lock_guard lock(state.mutex);
  return table.Add(std::move(value));
}

template <typename T>
std::optional<T> Remove(HidState& state, HandleTable<T>& table, std::uint32_t handle) {
  std::lock_guard lock(state.mutex);
  return table.Take(handle);
}

// The last error as a failure: never kOk, and never kEndOfList, which only
// the end of an enumeration may report.
inline Status LastFailure(const char* call) {
  const Status status = LastStatus(call);
  return status == Status::kOk || status == Status::kEndOfList ? Status::kFailed : status;
}

}  // namespace talven::platform::windows
