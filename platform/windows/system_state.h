// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What the Win32 backend keeps between calls.
#pragma once

#include <map>

#include "platform/system_platform.h"
#include "platform/windows/windows_support.h"
#include "sync/mutex.h"

namespace talven::platform {

namespace windows {

// The claim on each open serial port: a named kernel object per port, held
// as long as the port is open (serial.cpp), by the port's handle. Guarded by
// `mutex`, held only while an entry is added, taken or renumbered: never
// across a system call that waits, nor while another lock is taken.
struct SerialClaims {
  sync::Mutex mutex;
  std::map<DeviceHandle, HANDLE> byPort GUARDED_BY(mutex);
};

}  // namespace windows

struct SystemPlatform::State {
  windows::SerialClaims serialClaims;
};

}  // namespace talven::platform
