// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tests/support/fault_schedule.h"

#include <cstdio>
#include <sstream>

namespace talven::testing::faultsim {
namespace {

// Index order matters: RandomSchedule picks one class by its position here, so reordering changes
// which fault a seed selects. kZeroReport is left out because it only fits HID.
constexpr std::array<FaultClass, 8> kSerialFaults = {
    FaultClass::kLate,  FaultClass::kDuplicate, FaultClass::kUnasked, FaultClass::kSurplus,
    FaultClass::kSplit, FaultClass::kEcho,      FaultClass::kGarbage, FaultClass::kUnplug};
// HID leaves out kEcho and adds kZeroReport. DrawShape also skips those two classes by line kind,
// so a stray percentage for the wrong kind would draw nothing.
constexpr std::array<FaultClass, 8> kHidFaults = {
    FaultClass::kLate,  FaultClass::kDuplicate, FaultClass::kUnasked,    FaultClass::kSurplus,
    FaultClass::kSplit, FaultClass::kGarbage,   FaultClass::kZeroReport, FaultClass::kUnplug};

// Longer than the latest answer, and every fault drawn, can come.
constexpr std::uint32_t kSettleMs = 11000;

// Valid because the enumerators run from 0 without gaps up to kCount, matching the faultPercent
// slots.
std::size_t Index(FaultClass fault) {
  return static_cast<std::size_t>(fault);
}

// The length is drawn first (inclusive of both ends), then one uniform 0..255 draw per byte.
// Reordering these draws would change every later value for the same seed.
Bytes RandomBytes(Random& random, std::uint32_t fewest, std::uint32_t most) {
  Bytes bytes(random.Between(fewest, most));
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random.Below(256));
  return bytes;
}

// A whole frame that looks like an answer. Empty: a copy of the last answer
// the device sent (the device fills it in).
Bytes UnaskedFrame(Random& random) {
  // Five equally likely forms. Each nonempty one starts with a byte counting what follows (2 or
  // 4), as Frame does. Case 1 is a bare 61 xx prompt with xx in 1..40. Case 3 puts two random
  // bytes before the status.
  switch (random.Below(5)) {
    case 0:
      return {0x02, 0x90, 0x00};
    case 1:
      return {0x02, 0x61, static_cast<std::uint8_t>(random.Between(1, 40))};
    case 2:
      return {0x02, 0x6A, 0x82};
    case 3: {
      Bytes frame = {0x04, 0x00, 0x00, 0x90, 0x00};
      frame[1] = static_cast<std::uint8_t>(random.Below(256));
      frame[2] = static_cast<std::uint8_t>(random.Below(256));
      return frame;
    }
    default:
      return {};
  }
}

// The application's pause before a call, in one of a few styles.
std::uint32_t Gap(int style, std::uint32_t baseAnswerMs, Random& random, int& run) {
  // The style is drawn once per schedule. `run` is shared with the caller across calls, so it
  // keeps its count from one call to the next.
  switch (style) {
    case 0:  // back to back
      // 95% of calls get no pause; the rest pause 0..19 ms.
      return random.Percent(5) ? random.Below(20) : 0;
    case 1:  // runs of calls back to back, then a pause of any length
      if (run > 0) {
        --run;
        return 0;
      }
      // After a pause comes a run of 1..12 calls with gap 0. The pause returned now falls into one
      // of three bands, each chosen one time in three.
      run = static_cast<int>(random.Between(1, 12));
      switch (random.Below(3)) {
        case 0:
          return random.Between(1, 50);
        case 1:
          return random.Between(50, 500);
        default:
          return random.Between(500, 2000);
      }
    case 2:  // anything up to 2 s
      // Below(2001) gives 0..2000 inclusive.
      return random.Below(2001);
    default:  // around the answer time
      // For example, with baseAnswerMs 100 this gives 0..249 ms. Some pauses therefore end before
      // the previous answer is due.
      return random.Below(baseAnswerMs + 150);
  }
}

CallPlan RandomCall(Random& random) {
  CallPlan call;
  // A pauseHead call gets the 13-byte command from CommandOf instead of the 5-byte one.
  call.pauseHead = random.Percent(10);
  call.hops = random.Percent(65) ? 0 : static_cast<std::uint8_t>(random.Between(1, 3));
  // At least 2, so the data has room for the two bytes that name the call.
  call.dataLength = static_cast<std::uint8_t>(random.Between(2, 40));
  static constexpr std::array<std::array<std::uint8_t, 2>, 5> kOthers = {
      {{0x6A, 0x82}, {0x62, 0x83}, {0x63, 0xC1}, {0x69, 0x82}, {0x61, 0x10}}};
  // 60% keep CallPlan's default status word. The other 40% pick one of the five others, each
  // equally likely.
  if (!random.Percent(60)) {
    const auto& sw = kOthers[random.Below(kOthers.size())];
    call.sw1 = sw[0];
    call.sw2 = sw[1];
  }
  return call;
}

Schedule RandomCalls(LineKind kind, std::uint64_t seed, Random& random) {
  Schedule schedule;
  schedule.seed = seed;
  schedule.kind = kind;
  // 20% of schedules answer within 0..9 ms, the rest within 10..300 ms.
  schedule.baseAnswerMs = random.Percent(20) ? random.Below(10) : random.Between(10, 300);
  // 0u - x wraps around. For example x = 5000 gives 4294962296, so the 32-bit virtual clock passes
  // zero during the run. Otherwise the start is the low 32 bits of Next().
  schedule.startTick = random.Percent(20) ? 0u - random.Between(1, 20000)
                                          : static_cast<std::uint32_t>(random.Next());
  if (kind == LineKind::kSerial) {
    // Serial only: 20% cap each read at 1..8 bytes. 15% cap waits at 1 or 16 ms, each half the
    // time.
    if (random.Percent(20)) schedule.readLimit = random.Between(1, 8);
    if (random.Percent(15)) schedule.waitLimitMs = random.Percent(50) ? 1 : 16;
  } else {
    // 8 appears twice, so it is drawn two times in five. Input and output lengths are drawn
    // independently.
    static constexpr std::array<std::uint16_t, 5> kLengths = {8, 8, 16, 33, 65};
    schedule.inputReportLength = kLengths[random.Below(kLengths.size())];
    schedule.outputReportLength = kLengths[random.Below(kLengths.size())];
  }
  // Drawn for every schedule, even one without unplugs, so the draws that follow keep their
  // positions.
  schedule.replugAfterCalls = random.Below(4);

  const int style = static_cast<int>(random.Below(4));
  int run = 0;
  // The main part has 8..40 calls, all in the one style drawn above.
  for (int i = static_cast<int>(random.Between(8, 40)); i > 0; --i) {
    CallPlan call = RandomCall(random);
    call.gapMs = Gap(style, schedule.baseAnswerMs, random, run);
    call.reopenBefore = random.Percent(3);
    schedule.calls.push_back(call);
  }
  // The end: a pause in which every late answer comes, then a device that
  // behaves.
  const std::size_t end = schedule.calls.size();
  // The tail has 3..5 calls with style-2 gaps, all marked faultFree and never reopening.
  for (int i = static_cast<int>(random.Between(3, 5)); i > 0; --i) {
    CallPlan call = RandomCall(random);
    call.gapMs = Gap(2, schedule.baseAnswerMs, random, run);
    call.faultFree = true;
    schedule.calls.push_back(call);
  }
  // `end` indexes the first tail call. Its drawn gap is overwritten only after the loop, so that
  // Gap draw still happens and the later draws stay in place.
  schedule.calls[end].gapMs = kSettleMs;
  return schedule;
}

}  // namespace

// Each call advances the state once. The n-th value depends only on the seed and n, which is why
// the order of every draw in this file matters.
std::uint64_t Random::Next() {
  // splitmix64
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

const char* FaultClassName(FaultClass fault) {
  switch (fault) {
    case FaultClass::kLate:
      return "late";
    case FaultClass::kDuplicate:
      return "duplicate";
    case FaultClass::kUnasked:
      return "unasked";
    case FaultClass::kSurplus:
      return "surplus";
    case FaultClass::kSplit:
      return "split";
    case FaultClass::kEcho:
      return "echo";
    case FaultClass::kGarbage:
      return "garbage";
    case FaultClass::kZeroReport:
      return "zero-report";
    case FaultClass::kUnplug:
      return "unplug";
    case FaultClass::kCount:
      break;
  }
  // kCount and any value outside the enum fall through to "?".
  return "?";
}

// Shows at most `most` bytes as two-digit uppercase hex separated by spaces. The 4-char buffer
// holds a space, two digits and the terminator. For example, 30 bytes with most = 24 print 24
// bytes, then " ... (30 bytes)".
std::string Hex(const Bytes& bytes, std::size_t most) {
  std::string text;
  char byte[4];
  for (std::size_t i = 0; i < bytes.size() && i < most; ++i) {
    std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += byte;
  }
  if (bytes.size() > most) text += " ... (" + std::to_string(bytes.size()) + " bytes)";
  return text;
}

// Prints only the fields that are set, e.g. "LATE answer at +5000 ms in 2 pieces 10 ms apart,
// duplicate 3 ms after it".
std::string AnswerShape::Describe() const {
  std::ostringstream out;
  out << (late ? "LATE answer at +" : "answer at +") << delayMs << " ms";
  // int{} makes a uint8_t print as a number rather than a character; the same applies below.
  if (parts > 1) out << " in " << int{parts} << " pieces " << partGapMs << " ms apart";
  if (echo) out << ", echo" << (echoInTwo ? " in two" : "");
  if (duplicateAfterMs) out << ", duplicate " << *duplicateAfterMs << " ms after it";
  if (!surplusGlued.empty()) out << ", surplus glued [" << Hex(surplusGlued) << "]";
  if (surplusAfterMs)
    out << ", surplus [" << Hex(surplus) << "] " << *surplusAfterMs << " ms after";
  if (unaskedAtMs) {
    out << ", unasked [" << (unaskedFrame.empty() ? "last answer" : Hex(unaskedFrame)) << "] at +"
        << *unaskedAtMs;
  }
  if (garbageAtMs) out << ", garbage [" << Hex(garbage) << "] at +" << *garbageAtMs;
  if (zeroReportBefore) out << ", zero report before";
  if (zeroReportAfterMs) out << ", zero report " << *zeroReportAfterMs << " ms after";
  if (zeroReportAtMs) out << ", zero report at +" << *zeroReportAtMs;
  if (unplugAtMs) out << ", UNPLUGGED at +" << *unplugAtMs;
  return out.str();
}

std::string Schedule::Describe() const {
  std::ostringstream out;
  out << (kind == LineKind::kSerial ? "serial" : "HID");
  if (!name.empty()) out << " \"" << name << "\"";
  out << ", seed " << seed << ", answers within " << baseAnswerMs << " ms, start tick "
      << startTick;
  if (kind == LineKind::kSerial) {
    // SIZE_MAX and 0 are the "no limit" defaults, so they are left out.
    if (readLimit != SIZE_MAX) out << ", reads of at most " << readLimit << " bytes";
    if (waitLimitMs != 0) out << ", waits of at most " << waitLimitMs << " ms";
  } else {
    out << ", reports of " << inputReportLength << " in / " << outputReportLength << " out";
  }
  out << ", " << calls.size() << " calls; faults:";
  bool any = false;
  for (std::size_t i = 0; i < kFaultClasses; ++i) {
    if (faultPercent[i] == 0) continue;
    out << " " << FaultClassName(static_cast<FaultClass>(i)) << " " << int{faultPercent[i]} << "%";
    any = true;
  }
  // With no percentage set, "fixed" means a ShapePlan decides each answer; "none" means a perfect
  // device.
  if (!any) out << (shapes ? " fixed" : " none");
  // A fixed ShapePlan may unplug too, so the replug count is shown for it as well.
  if (HasFault(FaultClass::kUnplug) || shapes) {
    out << "; plugged in again after " << replugAfterCalls << " calls";
  }
  return out.str();
}

AnswerShape OnTime(const Schedule& schedule, Random& random) {
  AnswerShape shape;
  // The delay falls between about 3/4 of baseAnswerMs and baseAnswerMs. For base 100, Below(26)
  // gives 0..25, so the delay is 75..100. Base 0 gives 0, and the result can never go below zero.
  shape.delayMs = schedule.baseAnswerMs - random.Below(schedule.baseAnswerMs / 4 + 1);
  return shape;
}

AnswerShape DrawShape(const Schedule& schedule, const WriteContext& write, Random& random) {
  AnswerShape shape = OnTime(schedule, random);
  // Fault-free calls return before any fault draw, so only OnTime has used `random`.
  if (schedule.calls[static_cast<std::size_t>(write.call)].faultFree) return shape;
  // Each class is drawn independently with its own percentage: 0 never befalls, 100 always does.
  const auto befalls = [&](FaultClass fault) {
    return random.Percent(schedule.faultPercent[Index(fault)]);
  };
  const bool hid = schedule.kind == LineKind::kHid;
  if (befalls(FaultClass::kLate)) {
    shape.late = true;
    // Three equally likely bands. The third runs up to 10000 ms, which is less than kSettleMs in
    // RandomSchedule.
    switch (random.Below(3)) {
      case 0:  // past a serial deadline and its grace
        shape.delayMs = random.Between(1000, 2600);
        break;
      case 1:  // past a HID report deadline
        shape.delayMs = random.Between(4500, 7000);
        break;
      default:
        shape.delayMs = random.Between(schedule.baseAnswerMs + 1, 10000);
        break;
    }
  }
  if (befalls(FaultClass::kSplit)) {
    // Group in the device may make fewer pieces than drawn when the answer has fewer pieces.
    shape.parts = static_cast<std::uint8_t>(random.Between(2, 3));
    shape.partGapMs = random.Between(1, 25);
  }
  // The short-circuit means HID schedules draw no number for echo at all.
  if (!hid && befalls(FaultClass::kEcho)) {
    shape.echo = true;
    shape.echoInTwo = random.Percent(50);
  }
  if (befalls(FaultClass::kDuplicate)) {
    // 30% of duplicates follow within 0..4 ms, the rest within 5..600 ms.
    shape.duplicateAfterMs = random.Percent(30) ? random.Below(5) : random.Between(5, 600);
  }
  if (befalls(FaultClass::kSurplus)) {
    Bytes bytes = RandomBytes(random, 1, 3);
    if (random.Percent(50)) {
      // HID: fill that is not zero, which only a careless reader would read.
      if (hid) {
        // Setting the low bit makes every byte nonzero (0x00 becomes 0x01), so the fill always
        // differs from the zero fill.
        for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(byte | 0x01);
      }
      shape.surplusGlued = std::move(bytes);
    } else {
      shape.surplusAfterMs = random.Between(1, 100);
      shape.surplus = std::move(bytes);
    }
  }
  if (befalls(FaultClass::kUnasked)) {
    shape.unaskedAtMs = random.Below(3000);
    shape.unaskedFrame = UnaskedFrame(random);
  }
  if (befalls(FaultClass::kGarbage)) {
    shape.garbageAtMs = random.Below(3000);
    // 40% of the time the garbage is a single 0x00 byte, otherwise 1..4 random bytes.
    shape.garbage = random.Percent(40) ? Bytes{0x00} : RandomBytes(random, 1, 4);
  }
  if (hid && befalls(FaultClass::kZeroReport)) {
    switch (random.Below(3)) {
      case 0:
        shape.zeroReportBefore = true;
        break;
      case 1:
        shape.zeroReportAfterMs = random.Below(50);
        break;
      default:
        shape.zeroReportAtMs = random.Below(3000);
        break;
    }
  }
  // 0..baseAnswerMs+199 ms after the write, so the unplug can land before, during or after the
  // answer.
  if (befalls(FaultClass::kUnplug)) shape.unplugAtMs = random.Below(schedule.baseAnswerMs + 200);
  return shape;
}

Schedule RandomSchedule(LineKind kind, std::uint64_t seed) {
  // A different constant per line kind makes serial and HID schedules from one seed differ.
  Random random(seed ^ (kind == LineKind::kHid ? 0x48494400ull : 0x53455200ull));
  Schedule schedule = RandomCalls(kind, seed, random);
  const auto& classes = kind == LineKind::kSerial ? kSerialFaults : kHidFaults;
  // Mode 0 (one in ten) gives a perfect device. Modes 1..5 give one class at 5..50%. Modes 6..9
  // give each class a 35% chance at 3..30%, which can still leave none.
  const std::uint32_t mode = random.Below(10);
  if (mode == 0) {
    // A perfect device.
  } else if (mode <= 5) {
    schedule.faultPercent[Index(classes[random.Below(classes.size())])] =
        static_cast<std::uint8_t>(random.Between(5, 50));
  } else {
    for (const FaultClass fault : classes) {
      if (random.Percent(35)) {
        schedule.faultPercent[Index(fault)] = static_cast<std::uint8_t>(random.Between(3, 30));
      }
    }
  }
  return schedule;
}

Schedule PerfectSchedule(LineKind kind, std::uint64_t seed) {
  // A different mixing constant, so the calls differ from RandomSchedule's with the same seed;
  // faultPercent stays all zero.
  Random random(seed ^ 0x504552ull);
  return RandomCalls(kind, seed, random);
}

// The call number goes high byte first. For example call 300 gives 0x01, 0x2C, so only calls below
// 65536 stay distinct. Both forms are exactly those that CallNamedBy accepts.
Bytes CommandOf(const CallPlan& plan, int call) {
  const auto high = static_cast<std::uint8_t>(call >> 8);
  const auto low = static_cast<std::uint8_t>(call & 0xFF);
  if (plan.pauseHead) {
    return {0x80, 0xD4, 0x01, 0x00, 0x08, high, low, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
  }
  return {0x80, 0xCA, high, low, 0x00};
}

std::optional<int> CallNamedBy(const Bytes& command) {
  // Every fixed byte must match; anything else, GET RESPONSE included, names no call.
  if (command.size() == 5 && command[0] == 0x80 && command[1] == 0xCA && command[4] == 0x00) {
    return command[2] << 8 | command[3];
  }
  if (command.size() == 13 && command[0] == 0x80 && command[1] == 0xD4 && command[2] == 0x01 &&
      command[3] == 0x00 && command[4] == 0x08) {
    return command[5] << 8 | command[6];
  }
  return std::nullopt;
}

Bytes AnswerDataOf(const CallPlan& plan, int call) {
  // Bytes from index 2 on wrap modulo 256. For example call 1, j = 2 gives 29 + 14 + 90 = 133,
  // i.e. 0x85.
  Bytes data(plan.dataLength < 2 ? 2 : plan.dataLength);
  data[0] = static_cast<std::uint8_t>(call >> 8);
  data[1] = static_cast<std::uint8_t>(call & 0xFF);
  for (std::size_t j = 2; j < data.size(); ++j) {
    data[j] = static_cast<std::uint8_t>(call * 29 + static_cast<int>(j) * 7 + 0x5A);
  }
  return data;
}

}  // namespace talven::testing::faultsim
