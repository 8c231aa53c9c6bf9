// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "platform/caller_error.h"

#include "platform/windows/windows_support.h"

namespace talven::platform {

CallerErrorKeeper::CallerErrorKeeper() noexcept : saved_(::GetLastError()) {}

CallerErrorKeeper::~CallerErrorKeeper() {
  ::SetLastError(saved_);
}

}  // namespace talven::platform
