// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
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

#include <optional>
#include <type_traits>

#include "platform/handle_table.h"
#include "sync/mutex.h"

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
// copied, added or taken: never across a call into Hid.dll or SetupAPI, nor
// while another lock is taken. Lookup, Store and Remove below take it.
struct HidState {
  sync::Mutex mutex;
  HandleTable<HidBinding> bindings GUARDED_BY(mutex);
  HandleTable<HidInterfaceList> lists GUARDED_BY(mutex);
  HandleTable<HidPreparsed> preparsed GUARDED_BY(mutex);

  // The table of T's.
  template <typename T>
  HandleTable<T>& TableOf() REQUIRES(mutex) {
    if constexpr (std::is_same_v<T, HidBinding>) {
      return bindings;
    } else if constexpr (std::is_same_v<T, HidInterfaceList>) {
      return lists;
    } else {
      static_assert(std::is_same_v<T, HidPreparsed>);
      return preparsed;
    }
  }
};

// A copy of what stands behind a handle, taken under the lock, or nullopt.
template <typename T>
std::optional<T> Lookup(HidState& state, std::uint32_t handle) EXCLUDES(state.mutex) {
  sync::MutexLock lock(state.mutex);
  const T* value = state.TableOf<T>().Find(handle);
  return value == nullptr ? std::nullopt : std::optional<T>(*value);
}

template <typename T>
std::uint32_t Store(HidState& state, T value) EXCLUDES(state.mutex) {
  sync::MutexLock lock(state.mutex);
  return state.TableOf<T>().Add(std::move(value));
}

template <typename T>
std::optional<T> Remove(HidState& state, std::uint32_t handle) EXCLUDES(state.mutex) {
  sync::MutexLock lock(state.mutex);
  return state.TableOf<T>().Take(handle);
}

// The last error as a failure: never kOk, and never kEndOfList, which only
// the end of an enumeration may report.
inline Status LastFailure(const char* call) {
  const Status status = LastStatus(call);
  return status == Status::kOk || status == Status::kEndOfList ? Status::kFailed : status;
}

}  // namespace talven::platform::windows
