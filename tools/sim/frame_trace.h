// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// --trace of talven-sim: every command frame the reader gets and every answer
// it sends, with the time since the start, one line each on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>

#include "sync/mutex.h"

namespace talven::tool {

class FrameTrace {
 public:
  explicit FrameTrace(std::ostream& sink) : sink_(sink), start_(Clock::now()) {}

  // "talven-sim [    12.345 ms] > 02 00 05 00 84 00 00 08"
  void Frame(std::string_view direction, std::span<const std::uint8_t> bytes,
             std::string_view note = {}) EXCLUDES(mutex_);

 private:
  using Clock = std::chrono::steady_clock;
  sync::Mutex mutex_;  // one line at a time; takes no other lock
  std::ostream& sink_ GUARDED_BY(mutex_);
  Clock::time_point start_;
};

}  // namespace talven::tool
