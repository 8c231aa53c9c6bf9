#include <time.h>

#include <cerrno>

#include "platform/linux/system_state.h"

namespace talven::platform {

std::uint32_t SystemPlatform::TickMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);  // wraps like GetTickCount
}

void SystemPlatform::SleepMs(std::uint32_t ms) {
  timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

SystemPlatform::SystemPlatform(DeviceTree tree) : state_(std::make_unique<State>()) {
  state_->hid.sysfsRoot = std::move(tree.sysfsRoot);
  state_->hid.devRoot = std::move(tree.devRoot);
}

SystemPlatform::~SystemPlatform() = default;

Platform& NativePlatform() {
  static SystemPlatform platform;
  return platform;
}

}  // namespace talven::platform
