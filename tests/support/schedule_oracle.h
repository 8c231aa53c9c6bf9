// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The oracle of a fault schedule: whether every call's result was one the
// library may give.
//
// A call returns a status word only when the bytes were the device's answer
// to this very command; when the library cannot be sure, the call fails
// (0xFFFF, or 0x6201 for a reader that could not be opened again) and the
// line heals by itself. Per call:
//
// - The call's own answer (its status word and data) is always right.
// - Another status word, or the right one with other data, is a wrong
//   answer. It is allowed only where no frame without sequence numbers can
//   tell: a stray arrived while a command of this call was in flight (from
//   the call's first write to its return), or a call before it was allowed
//   a wrong answer and the application has not paused since for longer than
//   the device's answer time (the base answer time and kAnswerMarginMs).
//   Strays are bytes the device sends that are not the answer to the command
//   in flight: duplicates, unasked frames, surplus bytes, garbage, and the
//   answer to a command whose call has returned, except the answer to a
//   command whose call failed that arrives before the next call returns
//   (the library has to keep that one from passing for the next answer),
//   unless the command then in flight has a late answer of its own that had
//   not come when its call returned (two faults at once, which nothing can
//   tell apart).
//   Noise that can never pass for an answer's frame (an echo of the command,
//   a zero-filled report, fill that is not zero) is no stray.
// - Once the line has healed, every call gets its own answer: after the last
//   fault that a call could have seen (a stray or noise arriving, a late
//   answer from its command's write to its arrival, the device unplugged
//   until it is back), the application has paused for longer than the
//   answer time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fault_schedule.h"
#include "tests/support/schedule_log.h"

namespace talven::testing::faultsim {

// Beyond the base answer time: the spread of an answer in pieces (at most
// 2 x 25 ms) and of its reports, with room to spare.
inline constexpr std::uint32_t kAnswerMarginMs = 100;
inline std::uint32_t AnswerTimeOf(const Schedule& schedule) {
  return schedule.baseAnswerMs + kAnswerMarginMs;
}

enum class Verdict : std::uint8_t {
  kRight,         // the call's own answer
  kFailed,        // no answer, where the library may not be sure
  kWrongAllowed,  // another answer, where no frame format can tell
  kWrongAnswer,   // another answer with no stray to excuse it: the property broken
  kNotHealed,     // no answer or another one although the line had healed: broken
};
const char* VerdictName(Verdict verdict);
inline bool Breaks(Verdict verdict) {
  return verdict == Verdict::kWrongAnswer || verdict == Verdict::kNotHealed;
}

// How each piece the device sent counts.
enum class Arrival : std::uint8_t {
  kOwn,      // the answer of the command in flight
  kExcused,  // the answer of a failed call, before the next call returned
  kStray,
  kNoise,
};

struct CallJudgement {
  Verdict verdict = Verdict::kRight;
  bool strayInFlight = false;
  bool wrongAllowed = false;
  bool healed = false;
};

struct Judgement {
  std::vector<CallJudgement> calls;
  // Per emission of the log, per piece that arrived.
  std::vector<std::vector<Arrival>> arrivals;
  bool Passed() const;
  int Count(Verdict verdict) const;
  // The first call whose verdict breaks the property, or -1.
  int FirstBroken() const;
};

Judgement Judge(const RunLog& log, std::uint32_t answerTimeMs);

// The schedule and, in time order, the calls, the frames written, what the
// device sent and how it counts, and each call's result against its own
// answer.
std::string DescribeRun(const Schedule& schedule, const RunLog& log, const Judgement& judgement);

}  // namespace talven::testing::faultsim
