// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Any open device, serial port or HID: closing it, and moving its handle
// (which Windows does not do).
#include "platform/windows/system_state.h"
#include "platform/windows/windows_support.h"

namespace talven::platform {

using windows::FromHandle32;
using windows::LastStatus;

Status SystemPlatform::CloseDevice(DeviceHandle device) {
  return ::CloseHandle(FromHandle32(device)) ? Status::kOk : LastStatus("CloseHandle");
}

// Windows chooses handle values itself; a handle cannot be moved to another.
Status SystemPlatform::MoveDevice(DeviceHandle, std::uint32_t, DeviceHandle*) {
  return Status::kUnsupported;
}

}  // namespace talven::platform
