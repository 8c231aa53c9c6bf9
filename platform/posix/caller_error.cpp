// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "platform/caller_error.h"

namespace talven::platform {

// Nothing to keep on POSIX (platform/caller_error.h).
CallerErrorKeeper::CallerErrorKeeper() noexcept = default;

CallerErrorKeeper::~CallerErrorKeeper() = default;

}  // namespace talven::platform
