#include "platform/windows/system_state.h"
#include "platform/windows/windows_support.h"

namespace talven::platform {

std::uint32_t SystemPlatform::TickMs() {
  return ::GetTickCount();
}

void SystemPlatform::SleepMs(std::uint32_t ms) {
  ::Sleep(ms);
}

SystemPlatform::SystemPlatform(DeviceTree /*tree*/) : state_(std::make_unique<State>()) {}

SystemPlatform::~SystemPlatform() = default;

Platform& NativePlatform() {
  static SystemPlatform platform;
  return platform;
}

}  // namespace talven::platform
