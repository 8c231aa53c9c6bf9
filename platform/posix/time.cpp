// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include <time.h>

#include <cerrno>

#include "platform/system_platform.h"

namespace talven::platform {

std::uint32_t SystemPlatform::TickMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // CLOCK_MONOTONIC does not follow changes to the wall clock; cut to 32 bits, the count wraps
  // about every 49.7 days, so ticks compare by unsigned difference.
  const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);  // wraps like GetTickCount
}

void SystemPlatform::SleepMs(std::uint32_t ms) {
  timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes the time left into remaining, so an interrupted sleep resumes for the rest
  // only.
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace talven::platform
