#include "platform/windows/windows_platform.h"
#include "platform/windows/windows_support.h"

namespace talven::platform {

std::uint32_t WindowsPlatform::TickMs() {
  return ::GetTickCount();
}

void WindowsPlatform::SleepMs(std::uint32_t ms) {
  ::Sleep(ms);
}

Platform& NativePlatform() {
  static WindowsPlatform platform;
  return platform;
}

}  // namespace talven::platform
