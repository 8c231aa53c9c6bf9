// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "transport/device_close.h"

#include "platform/platform.h"

namespace talven {

bool CloseDeviceHandle(ReaderHandle handle) {
  // A reader that never opened has nothing to close, and handle 0 must never
  // reach the system, where it may name a standard stream.
  if (handle == 0) return false;
  return platform::CurrentPlatform().CloseDevice(handle) == platform::Status::kOk;
}

ReaderHandle MoveDeviceHandle(ReaderHandle handle, ReaderHandle lowest) {
  if (handle == 0) return 0;
  platform::DeviceHandle moved = platform::kNone;
  if (platform::CurrentPlatform().MoveDevice(handle, lowest, &moved) != platform::Status::kOk) {
    return 0;
  }
  return moved;
}

}  // namespace talven
