// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The caller's own error value, kept across an entry point of the library.
//
// On Windows a call that succeeds leaves the thread's last-error value
// (GetLastError) as the caller set it: the library's system calls change it
// underneath, so each entry point saves it on the way in and puts it back on
// the way out, whatever the result. On POSIX nothing is kept: errno means
// something only after a call that reports through it, which none of the
// library's entry points does.
#pragma once

#include <cstdint>

namespace talven::platform {

class CallerErrorKeeper {
 public:
  CallerErrorKeeper() noexcept;
  ~CallerErrorKeeper();
  CallerErrorKeeper(const CallerErrorKeeper&) = delete;
  CallerErrorKeeper& operator=(const CallerErrorKeeper&) = delete;

 private:
  [[maybe_unused]] std::uint32_t saved_ = 0;
};

}  // namespace talven::platform
