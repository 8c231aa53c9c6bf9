// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "platform/windows/system_state.h"
#include "platform/windows/windows_support.h"

namespace talven::platform {

std::uint32_t SystemPlatform::TickMs() {
  return ::GetTickCount();
}

void SystemPlatform::SleepMs(std::uint32_t ms) {
  ::Sleep(ms);
}

}  // namespace talven::platform
