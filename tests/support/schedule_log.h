// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What happened in one run of a fault schedule, as the oracle needs it: the
// frames the library wrote, what the device sent and when, the calls the
// application made and what they returned, and when the device was away.
// Times are milliseconds on the virtual clock since the start of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fault_schedule.h"

namespace talven::testing::faultsim {

struct WriteRecord {
  std::uint32_t atMs = 0;
  int call = 0;  // the call in progress
  Bytes frame;
  AnswerShape shape;  // what the device does with its answer
};

// What the device sent. Only answers can be the answer the command in flight
// waits for; strays are bytes nobody waits for; noise (an echo, zero-filled
// reports, fill that is not zero) can never pass for an answer's frame, so
// it may make calls fail but never gives a wrong answer.
enum class Emission : std::uint8_t {
  kAnswer,      // the answer to a frame written (late or not)
  kDuplicate,   // stray: an answer sent again
  kUnasked,     // stray: a whole frame nobody asked for
  kSurplus,     // stray: bytes after an answer
  kGarbage,     // stray
  kEcho,        // noise: the command frame came back
  kZeroReport,  // noise
  kDirtyFill,   // noise: the fill of an answer's last report is not zero
};
const char* EmissionName(Emission emission);
inline bool IsStray(Emission emission) {
  return emission == Emission::kDuplicate || emission == Emission::kUnasked ||
         emission == Emission::kSurplus || emission == Emission::kGarbage;
}

struct EmissionRecord {
  Emission kind = Emission::kAnswer;
  int write = -1;                    // the frame it answers or follows
  bool late = false;                 // an answer later than the device's answer time
  std::uint32_t plannedMs = 0;       // when the device meant to send it
  std::vector<std::uint32_t> times;  // when each piece arrived (none: lost)
  Bytes bytes;
};

struct CallRecord {
  int call = 0;
  bool reopenedBefore = false;
  bool openFailed = false;  // CT_open before it gave no handle
  std::uint32_t startMs = 0;
  std::uint32_t endMs = 0;
  std::optional<std::uint32_t> firstWriteMs;
  std::uint32_t status = 0;
  Bytes data;
  std::uint32_t expectedStatus = 0;
  Bytes expectedData;
};

struct OutageRecord {
  std::uint32_t fromMs = 0;
  std::optional<std::uint32_t> toMs;  // when it was plugged in again
};

struct RunLog {
  std::vector<WriteRecord> writes;
  std::vector<EmissionRecord> emissions;
  std::vector<CallRecord> calls;
  std::vector<OutageRecord> outages;
  // What the harness itself found amiss (handles left open, a system call
  // that reached the machine): never the library's answers.
  std::vector<std::string> harnessErrors;
  int currentCall = -1;
};

}  // namespace talven::testing::faultsim
