// What the POSIX backend keeps between calls.
#pragma once

#include "platform/posix/hid_state.h"
#include "platform/system_platform.h"

namespace talven::platform {

namespace posix {
// Carries a serial port's line-error counts over to the descriptor it was
// moved to (serial.cpp); nothing happens for a descriptor that is no port.
void MoveLineErrorCounts(int from, int to);
}  // namespace posix

struct SystemPlatform::State {
  posix::HidState hid;
};

}  // namespace talven::platform
