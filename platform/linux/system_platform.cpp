// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The Linux backend as a whole: the state behind its handles, and the one
// instance that the library uses. Its methods are spread over this folder
// (HID devices, serial ports, closing devices) and platform/posix (files,
// time).
#include "platform/linux/system_state.h"

namespace talven::platform {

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
