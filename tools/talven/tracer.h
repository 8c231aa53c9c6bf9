// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// --trace: every call into the library with the time it started (from the
// tool's start) and how long it took, written as it happens.
#pragma once

#include <chrono>
#include <ostream>
#include <string_view>

namespace talven::tool {

class Tracer {
 public:
  using Clock = std::chrono::steady_clock;

  // A null sink traces nothing.
  explicit Tracer(std::ostream* sink) : sink_(sink), start_(Clock::now()) {}

  bool Enabled() const { return sink_ != nullptr; }

  // Milliseconds since the tracer was made.
  double Since(Clock::time_point at) const;

  // "[    12.345 ms] text  (1.234 ms)"
  void Record(Clock::time_point began, Clock::time_point ended, std::string_view text);

 private:
  std::ostream* sink_;
  Clock::time_point start_;
};

}  // namespace talven::tool
