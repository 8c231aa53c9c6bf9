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

}  // namespace talven
