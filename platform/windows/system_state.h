// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What the Win32 backend keeps between calls.
#pragma once

#include "platform/system_platform.h"
#include "platform/windows/hid_state.h"

namespace talven::platform {

struct SystemPlatform::State {
  // What stands behind the HID handles (module, device lists, preparsed
  // data): system pointers do not fit in 32 bits on 64-bit Windows.
  windows::HidState hid;
};

}  // namespace talven::platform
