// --trace of talven-sim: every command frame the reader gets and every answer
// it sends, with the time since the start, one line each on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <span>
#include <string_view>

namespace talven::tool {

class FrameTrace {
 public:
  explicit FrameTrace(std::ostream& sink) : sink_(sink), start_(Clock::now()) {}

  // "talven-sim [    12.345 ms] > 02 00 05 00 84 00 00 08"
  void Frame(std::string_view direction, std::span<const std::uint8_t> bytes,
             std::string_view note = {});

 private:
  using Clock = std::chrono::steady_clock;
  std::mutex mutex_;
  std::ostream& sink_;
  Clock::time_point start_;
};

}  // namespace talven::tool
