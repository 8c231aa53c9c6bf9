// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Opening a HID device's handle as the backend's report I/O needs it, apart
// from reading its report layout through Hid.dll: the tests open a named pipe
// standing in for a device this way.
#pragma once

#include "platform/platform.h"

namespace talven::platform::windows {

// Opens `path` for overlapped reading and writing, sharing reading only, so a
// second open for writing is refused (kBusy). Never waits for the device.
Status OpenHidHandle(const char* path, DeviceHandle* device);

}  // namespace talven::platform::windows
