#include "transport/device_close.h"

#include "platform/platform.h"

namespace talven {

std::int32_t CloseDeviceHandle(ReaderHandle handle) {
  // A reader that never opened has nothing to close, and handle 0 must never
  // reach the system, where it may name a standard stream.
  if (handle == 0) return -1;
  return platform::CurrentPlatform().CloseDevice(handle) == platform::Status::kOk ? 0 : -1;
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
