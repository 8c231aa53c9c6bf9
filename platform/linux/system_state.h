// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What the Linux backend keeps between calls.
#pragma once

#include "platform/linux/hid_state.h"
#include "platform/linux/serial_state.h"
#include "platform/system_platform.h"

namespace talven::platform {

struct SystemPlatform::State {
  linux_os::HidState hid;
  linux_os::LineErrorBook lineErrors;
};

}  // namespace talven::platform
