// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Fault schedules: an application calls a reader whose device misbehaves
// (late answers, duplicates, unasked frames, surplus bytes, answers in
// pieces, echoes, garbage, zero-filled reports, unplugging), everything on a
// virtual clock and drawn from a seed, and every call's result is judged by
// the oracle (tests/support/schedule_oracle.h): a status word only for the
// device's answer to this very command, a failure where the library cannot
// be sure, and a line that heals by itself.
//
//   TALVEN_SIM_SEED=<n>       the first seed (default 1); alone: that schedule only
//   TALVEN_SIM_SCHEDULES=<n>  how many schedules of each kind, seeds counting up
//   TALVEN_SIM_SHOW=<n>       how many failing schedules to print in full (default 1)
//
// A failing schedule prints its seed and its run; run it again with
//   TALVEN_SIM_SEED=<seed> talven_tests --gtest_filter='FaultSchedules.*'
#include "tests/support/fault_schedule.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/schedule_oracle.h"
#include "tests/support/schedule_runner.h"

namespace talven::testing::faultsim {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

std::optional<std::uint64_t> EnvNumber(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::strtoull(value, nullptr, 10);
}

// Valgrind preloads its own libraries into the program.
bool UnderValgrind() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
}

// How many schedules of each kind a run makes.
std::uint64_t ScheduleCount(std::uint64_t natively) {
  if (const auto count = EnvNumber("TALVEN_SIM_SCHEDULES")) return *count;
  if (EnvNumber("TALVEN_SIM_SEED")) return 1;
  if (UnderValgrind()) return natively / 60;
  return kSanitized ? natively / 16 : natively;
}

// What the schedules of one run came to, by fault class.
class Tally {
 public:
  void Add(const Schedule& schedule, const RunLog& log, const Judgement& judgement) {
    ++schedules_;
    const bool broken = !judgement.Passed() || !log.harnessErrors.empty();
    int classes = 0;
    for (std::size_t c = 0; c < kFaultClasses; ++c) classes += schedule.faultPercent[c] != 0;
    for (std::size_t c = 0; c < kFaultClasses; ++c) {
      if (schedule.faultPercent[c] == 0) continue;
      (classes == 1 ? alone_ : mixed_)[c].Add(broken);
    }
    if (classes == 0) perfect_.Add(broken);
    for (const CallJudgement& call : judgement.calls) ++verdicts_[static_cast<int>(call.verdict)];
    if (!broken) return;
    ++failing_;
    if (failingSeeds_.size() < 30) failingSeeds_.push_back(schedule.seed);
    const auto show = EnvNumber("TALVEN_SIM_SHOW").value_or(1);
    if (shown_ < show) {
      ++shown_;
      std::cout << "---- failing schedule, seed " << schedule.seed << "\n"
                << DescribeRun(schedule, log, judgement) << "----\n";
    }
  }
  int Failing() const { return failing_; }
  std::string Summary(const char* kind) const {
    std::ostringstream out;
    out << kind << ": " << failing_ << " of " << schedules_ << " schedules break the property.";
    out << "\n  calls: ";
    for (int v = 0; v < 5; ++v) {
      out << (v ? ", " : "") << verdicts_[v] << " " << VerdictName(static_cast<Verdict>(v));
    }
    out << "\n  by fault (failing/schedules), the fault alone | among others:";
    for (std::size_t c = 0; c < kFaultClasses; ++c) {
      if (alone_[c].all + mixed_[c].all == 0) continue;
      out << "\n    " << FaultClassName(static_cast<FaultClass>(c)) << ": " << alone_[c].failing
          << "/" << alone_[c].all << " | " << mixed_[c].failing << "/" << mixed_[c].all;
    }
    out << "\n    no fault at all: " << perfect_.failing << "/" << perfect_.all;
    if (!failingSeeds_.empty()) {
      out << "\n  failing seeds:";
      for (const std::uint64_t seed : failingSeeds_) out << " " << seed;
      out << "\n  again: TALVEN_SIM_SEED=<seed> talven_tests --gtest_filter='FaultSchedules.*'";
    }
    return out.str();
  }

 private:
  struct Share {
    int all = 0;
    int failing = 0;
    void Add(bool broken) {
      ++all;
      failing += broken;
    }
  };
  int schedules_ = 0;
  int failing_ = 0;
  std::uint64_t shown_ = 0;
  std::array<Share, kFaultClasses> alone_{};
  std::array<Share, kFaultClasses> mixed_{};
  Share perfect_;
  std::array<long, 5> verdicts_{};
  std::vector<std::uint64_t> failingSeeds_;
};

void RunRandomSchedules(LineKind kind, Schedule (*make)(LineKind, std::uint64_t),
                        std::uint64_t natively, const char* what) {
  const std::uint64_t first = EnvNumber("TALVEN_SIM_SEED").value_or(1);
  const std::uint64_t count = ScheduleCount(natively);
  Tally tally;
  for (std::uint64_t seed = first; seed < first + count; ++seed) {
    const Schedule schedule = make(kind, seed);
    const RunLog log = RunSchedule(schedule);
    const Judgement judgement = Judge(log, AnswerTimeOf(schedule));
    if (count == 1) std::cout << DescribeRun(schedule, log, judgement);
    tally.Add(schedule, log, judgement);
  }
  std::cout << tally.Summary(what) << "\n";
  EXPECT_EQ(tally.Failing(), 0) << tally.Summary(what);
}

TEST(FaultSchedules, SerialReaders) {
  RunRandomSchedules(LineKind::kSerial, RandomSchedule, 3000, "serial");
}

TEST(FaultSchedules, HidReaders) {
  RunRandomSchedules(LineKind::kHid, RandomSchedule, 3000, "HID");
}

// The oracle is not too strict: a device without faults, any pauses, any
// report lengths, short reads and early waits, gets every call its own
// answer.
TEST(FaultSchedules, APerfectDeviceGetsEveryCallItsOwnAnswer) {
  for (const LineKind kind : {LineKind::kSerial, LineKind::kHid}) {
    const std::uint64_t first = EnvNumber("TALVEN_SIM_SEED").value_or(1);
    for (std::uint64_t seed = first; seed < first + ScheduleCount(300); ++seed) {
      const Schedule schedule = PerfectSchedule(kind, seed);
      const RunLog log = RunSchedule(schedule);
      const Judgement judgement = Judge(log, AnswerTimeOf(schedule));
      const bool allRight = judgement.Count(Verdict::kRight) == static_cast<int>(log.calls.size());
      ASSERT_TRUE(allRight && judgement.Passed() && log.harnessErrors.empty())
          << DescribeRun(schedule, log, judgement);
    }
  }
}

// ---- Known cases -------------------------------------------------------------

// Changes the on-time answer to the frame written as `write` of call `call`.
using Faults = std::function<void(const WriteContext& write, AnswerShape& shape)>;

// Calls with the given pauses before them (their answers a mix of plain
// data, 6A 82 and GET RESPONSE chains), each answered `answerMs` after its
// write unless `faults` says otherwise; then a pause of 11 s and three calls
// without faults, which must all get their own answers.
Schedule Known(const char* name, LineKind kind, std::uint32_t answerMs,
               const std::vector<std::uint32_t>& gaps, Faults faults) {
  Schedule schedule;
  schedule.name = name;
  schedule.kind = kind;
  schedule.baseAnswerMs = answerMs;
  schedule.replugAfterCalls = 2;
  for (std::size_t i = 0; i < gaps.size() + 3; ++i) {
    CallPlan call;
    call.gapMs = i < gaps.size() ? gaps[i] : (i == gaps.size() ? 11000 : 0);
    call.faultFree = i >= gaps.size();
    call.hops = i % 4 == 1 ? 1 : 0;
    call.dataLength = static_cast<std::uint8_t>(2 + i % 9);
    if (i % 3 == 2) {
      call.sw1 = 0x6A;
      call.sw2 = 0x82;
    }
    schedule.calls.push_back(call);
  }
  schedule.shapes = [faults](const Schedule& self, const WriteContext& write, Random&) {
    AnswerShape shape;
    shape.delayMs = self.baseAnswerMs;
    if (!self.calls[static_cast<std::size_t>(write.call)].faultFree) faults(write, shape);
    return shape;
  };
  return schedule;
}

std::vector<std::uint32_t> Gaps(std::size_t calls, std::uint32_t gapMs) {
  return std::vector<std::uint32_t>(calls, gapMs);
}

// The answer to the frame written `write`-th comes `delayMs` after it, late.
Faults LateAnswer(int write, std::uint32_t delayMs) {
  return [=](const WriteContext& w, AnswerShape& s) {
    if (w.write != write) return;
    s.delayMs = delayMs;
    s.late = true;
  };
}

struct KnownCase {
  Schedule schedule;
  // No stray ever comes while a command is in flight, so no call may get
  // another call's answer at all (where the oracle would allow some after a
  // stray).
  bool noWrongAnswer = true;
};

std::vector<KnownCase> KnownCases() {
  using K = LineKind;
  const std::vector<std::uint32_t> someGaps = {0, 0, 300, 0, 50, 2000, 0, 0};
  std::vector<KnownCase> cases;
  cases.push_back({Known("an answer 1.62 s late, then the card at 0.2 s, calls back to back",
                         K::kSerial, 200, Gaps(10, 0), LateAnswer(0, 1620))});
  // Call 1 has a GET RESPONSE: its first exchange goes 500 ms after call 0
  // failed, and the late answer comes while its GET RESPONSE is in flight.
  cases.push_back({Known("an answer 2.55 s late meets the next call's GET RESPONSE", K::kSerial,
                         100, Gaps(8, 0), LateAnswer(0, 2550))});
  cases.push_back(
      {Known("the first answer again 30 ms after it, the card at 0.1 s, calls 50 ms apart",
             K::kSerial, 100, Gaps(10, 50), [](const WriteContext& w, AnswerShape& s) {
               if (w.write == 0) s.duplicateAfterMs = 30;
             })});
  cases.push_back(
      {Known("the first answer again 30 ms after it, the card at 0.1 s, calls back to back",
             K::kSerial, 100, Gaps(10, 0),
             [](const WriteContext& w, AnswerShape& s) {
               if (w.write == 0) s.duplicateAfterMs = 30;
             }),
       false});
  cases.push_back({Known("one stray 00 byte 10 ms after a right answer, calls 30 ms apart",
                         K::kSerial, 100, Gaps(10, 30), [](const WriteContext& w, AnswerShape& s) {
                           if (w.write != 2) return;
                           s.garbageAtMs = 110;
                           s.garbage = {0x00};
                         })});
  cases.push_back({Known("every command frame echoed before its answer", K::kSerial, 100, someGaps,
                         [](const WriteContext&, AnswerShape& s) { s.echo = true; })});
  cases.push_back({Known("every command frame echoed, its first 3 bytes alone", K::kSerial, 100,
                         someGaps, [](const WriteContext&, AnswerShape& s) {
                           s.echo = true;
                           s.echoInTwo = true;
                         })});
  cases.push_back({Known("every answer in three batches 25 ms apart, calls back to back",
                         K::kSerial, 100, Gaps(12, 0), [](const WriteContext&, AnswerShape& s) {
                           s.parts = 3;
                           s.partGapMs = 25;
                         })});
  cases.push_back({Known("unplugged in the third exchange, back two calls later", K::kSerial, 100,
                         Gaps(10, 0), [](const WriteContext& w, AnswerShape& s) {
                           if (w.write == 2) s.unplugAtMs = 50;
                         })});
  cases.push_back({Known("one unasked report 02 90 00 after an answer, calls 50 ms apart", K::kHid,
                         100, Gaps(10, 50), [](const WriteContext& w, AnswerShape& s) {
                           if (w.write != 2) return;
                           s.unaskedAtMs = 120;
                           s.unaskedFrame = {0x02, 0x90, 0x00};
                         })});
  cases.push_back({Known("an answer 6 s late (the report deadline is 5 s), then the card at 0.1 s",
                         K::kHid, 100, Gaps(12, 0), LateAnswer(0, 6000))});
  cases.push_back({Known("a zero-filled report after every answer", K::kHid, 50,
                         {0, 0, 0, 200, 0, 1000, 0, 0, 30, 0},
                         [](const WriteContext&, AnswerShape& s) { s.zeroReportAfterMs = 0; })});
  cases.push_back({Known("unplugged in the third exchange, back two calls later", K::kHid, 100,
                         Gaps(10, 0), [](const WriteContext& w, AnswerShape& s) {
                           if (w.write == 2) s.unplugAtMs = 50;
                         })});
  return cases;
}

TEST(FaultSchedules, KnownCases) {
  for (const KnownCase& known : KnownCases()) {
    const Schedule& schedule = known.schedule;
    SCOPED_TRACE(schedule.name);
    const RunLog log = RunSchedule(schedule);
    const Judgement judgement = Judge(log, AnswerTimeOf(schedule));
    EXPECT_TRUE(judgement.Passed() && log.harnessErrors.empty())
        << DescribeRun(schedule, log, judgement);
    if (known.noWrongAnswer && judgement.Passed()) {
      EXPECT_EQ(judgement.Count(Verdict::kWrongAllowed), 0)
          << "another call's answer although no stray came in flight\n"
          << DescribeRun(schedule, log, judgement);
    }
  }
}

}  // namespace
}  // namespace talven::testing::faultsim
