// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The backend object: its state, and the one instance the library uses.
#include <memory>

#include "platform/windows/system_state.h"

namespace talven::platform {

SystemPlatform::SystemPlatform(DeviceTree /*tree*/) : state_(std::make_unique<State>()) {}

SystemPlatform::~SystemPlatform() = default;

Platform& NativePlatform() {
  static SystemPlatform platform;
  return platform;
}

}  // namespace talven::platform
