// What the Linux backend keeps between calls.
#pragma once

#include "platform/linux/hid_state.h"
#include "platform/system_platform.h"

namespace talven::platform {

struct SystemPlatform::State {
  posix::HidState hid;
};

}  // namespace talven::platform
