// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The one way a hardware reader closes its device, shared by the serial and
// the HID readers.
#pragma once

#include <cstdint>

#include "reader/reader.h"

namespace talven {

// Closes the device handle through the platform: true when it closed, false
// when it did not (the handle then stays open and may be closed again). The
// reader keeps the handle value either way.
bool CloseDeviceHandle(ReaderHandle handle);

// Moves an open device to the lowest free handle not below `lowest` and
// returns it; 0 when the system cannot (the old handle then stays open).
ReaderHandle MoveDeviceHandle(ReaderHandle handle, ReaderHandle lowest);

}  // namespace talven
