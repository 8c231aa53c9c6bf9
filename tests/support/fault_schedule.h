// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A fault schedule: one run of an application against a card reader device
// that misbehaves, all of it on a virtual clock and drawn from one seed.
//
// It says what the application does (its calls, the pauses between them,
// reopening the reader), what the card answers to each call (data that names
// the call, a status word, GET RESPONSE chains), how fast the device answers,
// and which faults befall the answers and how often. The device
// (faulty_device.h) plays it, the runner (schedule_runner.h) drives the
// library through it, the oracle (schedule_oracle.h) judges what came back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace talven::testing::faultsim {

using Bytes = std::vector<std::uint8_t>;

// Deterministic on every system (no standard distribution, whose results
// differ between standard libraries): a seed names the same schedule
// everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // 0 .. n-1 (0 for n = 0).
  std::uint32_t Below(std::uint32_t n) {
    return n == 0 ? 0 : static_cast<std::uint32_t>(Next() % n);
  }
  std::uint32_t Between(std::uint32_t low, std::uint32_t high) {
    return low + Below(high - low + 1);
  }
  bool Percent(std::uint32_t percent) { return Below(100) < percent; }

 private:
  std::uint64_t state_;
};

enum class LineKind : std::uint8_t { kSerial, kHid };

// The kinds of fault a device shows, each befalling some share of answers.
enum class FaultClass : std::uint8_t {
  kLate,        // the answer comes late (up to 10 s)
  kDuplicate,   // the answer comes again, some ms later
  kUnasked,     // a whole frame that no command asked for
  kSurplus,     // bytes after the answer, glued to it or a little later
  kSplit,       // the answer in several batches or groups of reports (no fault at all)
  kEcho,        // serial: the command frame comes back before the answer
  kGarbage,     // a few bytes (serial) or a report (HID) of noise
  kZeroReport,  // HID: a zero-filled report, before or after an answer, or anywhere
  kUnplug,      // the device goes away; plugged in again some calls later
  kCount
};
inline constexpr std::size_t kFaultClasses = static_cast<std::size_t>(FaultClass::kCount);
const char* FaultClassName(FaultClass fault);

// What the device does with the answer to one command frame. Times count
// from the write of the frame unless they say otherwise.
struct AnswerShape {
  std::uint32_t delayMs = 0;    // to the answer's first byte or report
  bool late = false;            // a fault: later than this device answers
  std::uint8_t parts = 1;       // the answer in this many pieces...
  std::uint32_t partGapMs = 0;  // ...this far apart
  bool echo = false;            // serial: the command frame comes back at once
  bool echoInTwo = false;       // ...its first three bytes first, the rest 2 ms later
  std::optional<std::uint32_t> duplicateAfterMs;  // after the answer's last piece
  // Serial: bytes in the batch of the answer's last piece. HID: no zero fill
  // in the answer's last report but these bytes (over and over).
  Bytes surplusGlued;
  std::optional<std::uint32_t> surplusAfterMs;  // after the answer's last piece
  Bytes surplus;                                // ...these bytes (HID: one report)
  std::optional<std::uint32_t> unaskedAtMs;
  Bytes unaskedFrame;
  std::optional<std::uint32_t> garbageAtMs;
  Bytes garbage;                                   // HID: the payload of one report
  bool zeroReportBefore = false;                   // HID: just before the answer
  std::optional<std::uint32_t> zeroReportAfterMs;  // HID: after the answer's last report
  std::optional<std::uint32_t> zeroReportAtMs;     // HID: anywhere
  std::optional<std::uint32_t> unplugAtMs;

  std::string Describe() const;
};

// One call of the application: ICC_tsi_api with a command that names it.
struct CallPlan {
  std::uint32_t gapMs = 0;    // the application's pause before it
  bool reopenBefore = false;  // CT_close + CT_open before it, though nothing is wrong
  bool faultFree = false;     // the device answers it, and everything it draws, without fault
  bool pauseHead = false;     // a command after which the reader pauses before reading
  std::uint8_t hops = 0;      // bare 61 xx answers before the data, each a GET RESPONSE
  std::uint8_t dataLength = 2;
  std::uint8_t sw1 = 0x90;
  std::uint8_t sw2 = 0x00;
};

// Which command frame an answer is drawn for.
struct WriteContext {
  int write = 0;  // the frames written before it
  int call = 0;   // the call that wrote it
};

struct Schedule;
using ShapePlan = std::function<AnswerShape(const Schedule&, const WriteContext&, Random&)>;

struct Schedule {
  std::string name;  // a fixed schedule's; random ones go by their seed
  std::uint64_t seed = 0;
  LineKind kind = LineKind::kSerial;
  std::uint32_t baseAnswerMs = 100;  // the device answers within this of each write
  std::uint32_t startTick = 1000;
  // Serial: the most bytes one read delivers, and the longest wait (0: no
  // limit), as on systems whose reads come short or whose waits end early.
  std::size_t readLimit = SIZE_MAX;
  std::uint32_t waitLimitMs = 0;
  // HID: report lengths, counting the report-ID byte.
  std::uint16_t inputReportLength = 8;
  std::uint16_t outputReportLength = 8;
  std::vector<CallPlan> calls;
  // Percent of answers that each fault befalls.
  std::array<std::uint8_t, kFaultClasses> faultPercent{};
  // Calls that fail while the device is unplugged before it comes back.
  std::uint32_t replugAfterCalls = 1;
  // How each answer goes; empty: drawn from faultPercent (DrawShape).
  ShapePlan shapes;

  bool HasFault(FaultClass fault) const {
    return faultPercent[static_cast<std::size_t>(fault)] != 0;
  }
  std::string Describe() const;
};

// An answer on time and without fault: within the base answer time.
AnswerShape OnTime(const Schedule& schedule, Random& random);
// An answer with the faults of the schedule drawn for it.
AnswerShape DrawShape(const Schedule& schedule, const WriteContext& write, Random& random);

// A schedule of random faults (or none: some schedules have a perfect
// device), random calls and pauses, ending with a pause of 11 s and a few
// calls without faults.
Schedule RandomSchedule(LineKind kind, std::uint64_t seed);
// The same without any fault: the device answers every command on time.
Schedule PerfectSchedule(LineKind kind, std::uint64_t seed);

// The card: the command of call `call`, and the data and status word that
// are its answer, unique to the call.
Bytes CommandOf(const CallPlan& plan, int call);
// The call that a command (not GET RESPONSE) names, if it names one.
std::optional<int> CallNamedBy(const Bytes& command);
Bytes AnswerDataOf(const CallPlan& plan, int call);

std::string Hex(const Bytes& bytes, std::size_t most = 24);

}  // namespace talven::testing::faultsim
