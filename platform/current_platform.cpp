// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "platform/platform.h"

namespace talven::platform {
namespace {
// Null means the native backend. Only tests ever set it.
Platform* g_override = nullptr;
}  // namespace

Platform& CurrentPlatform() {
  return g_override != nullptr ? *g_override : NativePlatform();
}

ScopedPlatformOverride::ScopedPlatformOverride(Platform& replacement) : previous_(g_override) {
  g_override = &replacement;
}

ScopedPlatformOverride::~ScopedPlatformOverride() {
  g_override = previous_;
}

}  // namespace talven::platform
