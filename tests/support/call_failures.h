// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Failures on demand for the platform calls of a fake: each kind of call can
// be made to fail, at once or after some more successful calls, and every
// call is counted. `Call` is an enum of call kinds ending in kCount.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace talven::testing {

// A status as a test's name has it: "access_denied".
inline std::string StatusTestName(platform::Status status) {
  std::string name(platform::StatusName(status));
  for (char& c : name) c = c == ' ' ? '_' : c;
  return name;
}

template <typename Call>
class CallFailures {
 public:
  using Status = platform::Status;

  // From now on, every call of that kind after `after` more successful ones
  // fails with `status`, until Heal.
  void Fail(Call call, Status status = Status::kFailed, int after = 0) {
    failures_[Index(call)] = {true, status, after};
  }
  void Heal(Call call) { failures_[Index(call)] = {}; }
  void HealAll() { failures_ = {}; }
  // Calls of that kind made so far, failed ones included.
  int Calls(Call call) const { return calls_[Index(call)]; }
  // Calls that were made to fail so far, of every kind.
  int Failed() const { return failed_; }

  // Counts the call; true, with the status to give, when it is to fail.
  bool Failing(Call call, Status& status) {
    ++calls_[Index(call)];
    Failure& failure = failures_[Index(call)];
    if (!failure.armed) return false;
    if (failure.after > 0) {
      --failure.after;
      return false;
    }
    status = failure.status;
    ++failed_;
    return true;
  }

 private:
  struct Failure {
    bool armed = false;
    Status status = Status::kFailed;
    int after = 0;
  };
  static constexpr std::size_t kKinds = static_cast<std::size_t>(Call::kCount);
  static constexpr std::size_t Index(Call call) { return static_cast<std::size_t>(call); }

  std::array<Failure, kKinds> failures_{};
  std::array<int, kKinds> calls_{};
  int failed_ = 0;
};

}  // namespace talven::testing
