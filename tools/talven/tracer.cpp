// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/tracer.h"

#include <cstdio>

namespace talven::tool {

// Returns fractional milliseconds, so sub-millisecond times are kept; a time point before
// construction gives a negative value.
double Tracer::Since(Clock::time_point at) const {
  return std::chrono::duration<double, std::milli>(at - start_).count();
}

// Writes nothing when there is no sink. Each line is flushed at once, so trace lines appear as
// each call ends.
void Tracer::Record(Clock::time_point began, Clock::time_point ended, std::string_view text) {
  if (!sink_) return;
  const double took = std::chrono::duration<double, std::milli>(ended - began).count();
  char stamp[64];
  // Both start time and duration are measured on the same steady clock.
  std::snprintf(stamp, sizeof stamp, "[%10.3f ms] ", Since(began));
  char duration[48];
  std::snprintf(duration, sizeof duration, "  (%.3f ms)", took);
  *sink_ << stamp << text << duration << '\n' << std::flush;
}

}  // namespace talven::tool
