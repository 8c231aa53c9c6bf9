#include "transport/device_close.h"

#include "platform/platform.h"

namespace talven {

std::int32_t CloseDeviceHandle(ReaderHandle handle) {
  return platform::CurrentPlatform().CloseDevice(handle) == platform::Status::kOk ? 0 : -1;
}

}  // namespace talven
