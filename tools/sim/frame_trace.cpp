// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/sim/frame_trace.h"

#include <cstdio>

#include "tools/talven/hex.h"

namespace talven::tool {

void FrameTrace::Frame(std::string_view direction, std::span<const std::uint8_t> bytes,
                       std::string_view note) {
  // The time is taken before the lock, so it marks when the frame was traced, not when the lock
  // was free; "%10.3f" keeps the column aligned up to 9999999.999 ms.
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "talven-sim [%10.3f ms] ", ms);
  // Lines from concurrent callers never interleave.
  sync::MutexLock lock(mutex_);
  sink_ << stamp << direction << ' ' << ToHex(bytes);
  if (!note.empty()) sink_ << "  (" << note << ')';
  sink_ << '\n' << std::flush;
}

}  // namespace talven::tool
