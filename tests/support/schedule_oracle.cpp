// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tests/support/schedule_oracle.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <sstream>

namespace talven::testing::faultsim {
namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kAlways = std::numeric_limits<std::int64_t>::min();

// The library's own failures: no usable answer, or no reader (a reopen that
// found no device).
bool IsFailure(std::uint32_t status) {
  return status == 0xFFFF || status == 0x6201;
}

bool IsRight(const CallRecord& call) {
  return call.status == call.expectedStatus && call.data == call.expectedData;
}

struct Interval {
  std::int64_t from;
  std::int64_t to;
};

// The frame of `call` in flight when something sent earlier arrives at
// `at`, or -1: the last one written before then (what arrives at the time of
// a write was there to see before it).
int InFlightAt(const RunLog& log, int call, std::int64_t at) {
  int inFlight = -1;
  for (std::size_t w = 0; w < log.writes.size(); ++w) {
    if (log.writes[w].call == call && log.writes[w].atMs < at) inFlight = static_cast<int>(w);
  }
  return inFlight;
}

// Whether the answer to `write` is late and had not come when its call
// returned: then only a stale frame was there to see in its place.
bool OwnAnswerMissed(const RunLog& log, int write) {
  const CallRecord& call = log.calls[static_cast<std::size_t>(log.writes[write].call)];
  for (const EmissionRecord& emission : log.emissions) {
    if (emission.kind != Emission::kAnswer || emission.write != write) continue;
    return emission.late && (emission.times.empty() || emission.times.front() > call.endMs);
  }
  return true;  // no answer at all: the device had gone
}

// How a piece of the answer to `write`, arriving at `at`, counts.
Arrival ClassifyAnswer(const RunLog& log, int write, std::int64_t at) {
  const WriteRecord& written = log.writes[static_cast<std::size_t>(write)];
  const std::size_t callIndex = static_cast<std::size_t>(written.call);
  const CallRecord& call = log.calls[callIndex];
  // In flight until the call's next command goes, or the call returns.
  std::int64_t inFlightUntil = call.endMs;
  for (std::size_t later = static_cast<std::size_t>(write) + 1; later < log.writes.size();
       ++later) {
    if (log.writes[later].call == written.call) {
      inFlightUntil = std::min<std::int64_t>(inFlightUntil, log.writes[later].atMs);
      break;
    }
  }
  if (at >= written.atMs && at <= inFlightUntil) return Arrival::kOwn;
  if (IsFailure(call.status) && callIndex + 1 < log.calls.size() &&
      at <= log.calls[callIndex + 1].endMs) {
    // The answer of a failed call while the next call runs: the library
    // must not take it, as long as the command then in flight gets its own
    // answer in time to be seen beside it. When that one is late as well,
    // nothing tells the stale frame from the right one.
    const int inFlight = InFlightAt(log, written.call + 1, at);
    if (inFlight >= 0 && OwnAnswerMissed(log, inFlight)) return Arrival::kStray;
    return Arrival::kExcused;
  }
  return Arrival::kStray;
}

const char* ArrivalName(Arrival arrival) {
  switch (arrival) {
    case Arrival::kOwn:
      return "the answer in flight";
    case Arrival::kExcused:
      return "the answer of a failed call, before the next one returned";
    case Arrival::kStray:
      return "STRAY";
    case Arrival::kNoise:
      return "noise";
  }
  return "?";
}

std::string Status(std::uint32_t status, const Bytes& data) {
  char word[8];
  std::snprintf(word, sizeof word, "%04X", static_cast<unsigned>(status));
  return data.empty() ? std::string(word) : std::string(word) + " [" + Hex(data, 12) + "]";
}

}  // namespace

const char* EmissionName(Emission emission) {
  switch (emission) {
    case Emission::kAnswer:
      return "answer";
    case Emission::kDuplicate:
      return "duplicate";
    case Emission::kUnasked:
      return "unasked frame";
    case Emission::kSurplus:
      return "surplus";
    case Emission::kGarbage:
      return "garbage";
    case Emission::kEcho:
      return "echo";
    case Emission::kZeroReport:
      return "zero-filled report";
    case Emission::kDirtyFill:
      return "fill that is not zero";
  }
  return "?";
}

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kRight:
      return "right";
    case Verdict::kFailed:
      return "failed (allowed)";
    case Verdict::kWrongAllowed:
      return "wrong (allowed: a stray came while in flight, and no pause since)";
    case Verdict::kWrongAnswer:
      return "WRONG ANSWER with no stray to excuse it";
    case Verdict::kNotHealed:
      return "NOT HEALED: not its own answer although the line had healed";
  }
  return "?";
}

bool Judgement::Passed() const {
  return FirstBroken() < 0;
}

int Judgement::Count(Verdict verdict) const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                        [&](const auto& call) { return call.verdict == verdict; }));
}

int Judgement::FirstBroken() const {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (Breaks(calls[i].verdict)) return static_cast<int>(i);
  }
  return -1;
}

Judgement Judge(const RunLog& log, std::uint32_t answerTimeMs) {
  Judgement judgement;
  std::vector<std::int64_t> strays;
  std::vector<Interval> faults;

  for (const EmissionRecord& emission : log.emissions) {
    std::vector<Arrival> arrivals;
    for (const std::uint32_t at : emission.times) {
      Arrival arrival = Arrival::kNoise;
      if (IsStray(emission.kind)) {
        arrival = Arrival::kStray;
      } else if (emission.kind == Emission::kAnswer) {
        arrival = ClassifyAnswer(log, emission.write, at);
      }
      if (arrival == Arrival::kStray) strays.push_back(at);
      if (arrival == Arrival::kStray || arrival == Arrival::kNoise) faults.push_back({at, at});
      arrivals.push_back(arrival);
    }
    if (emission.kind == Emission::kAnswer && emission.late) {
      std::int64_t end = emission.plannedMs;
      if (!emission.times.empty()) end = std::max<std::int64_t>(end, emission.times.back());
      faults.push_back({log.writes[static_cast<std::size_t>(emission.write)].atMs, end});
    }
    judgement.arrivals.push_back(std::move(arrivals));
  }
  for (const OutageRecord& outage : log.outages) {
    faults.push_back({outage.fromMs, outage.toMs ? std::int64_t{*outage.toMs} : kNever});
  }

  for (std::size_t i = 0; i < log.calls.size(); ++i) {
    const CallRecord& call = log.calls[i];
    CallJudgement judged;
    if (call.firstWriteMs) {
      judged.strayInFlight = std::any_of(strays.begin(), strays.end(), [&](std::int64_t at) {
        return at >= *call.firstWriteMs && at <= call.endMs;
      });
    }
    judged.wrongAllowed =
        judged.strayInFlight ||
        (i > 0 && judgement.calls[i - 1].wrongAllowed &&
         std::int64_t{call.startMs} - log.calls[i - 1].endMs <= std::int64_t{answerTimeMs});

    // The end of the last fault that this call could have seen, and whether
    // a pause longer than the answer time came after it.
    std::int64_t lastFault = kAlways;
    for (const Interval& fault : faults) {
      if (fault.from <= call.endMs) lastFault = std::max(lastFault, fault.to);
    }
    judged.healed = lastFault == kAlways;
    for (std::size_t j = 0; j <= i && !judged.healed && lastFault != kNever; ++j) {
      const std::int64_t pauseStart = j == 0 ? kAlways : std::int64_t{log.calls[j - 1].endMs};
      const std::int64_t quietFrom = std::max(pauseStart, lastFault);
      judged.healed = std::int64_t{log.calls[j].startMs} - quietFrom > answerTimeMs;
    }

    if (IsRight(call)) {
      judged.verdict = Verdict::kRight;
    } else if (judged.healed) {
      judged.verdict = Verdict::kNotHealed;
    } else if (IsFailure(call.status)) {
      judged.verdict = Verdict::kFailed;
    } else if (judged.wrongAllowed) {
      judged.verdict = Verdict::kWrongAllowed;
    } else {
      judged.verdict = Verdict::kWrongAnswer;
    }
    judgement.calls.push_back(judged);
  }
  return judgement;
}

std::string DescribeRun(const Schedule& schedule, const RunLog& log, const Judgement& judgement) {
  struct Event {
    std::int64_t at;
    std::size_t call;  // at one time, what belongs to an earlier call first
    int order;         // then: call start, write, arrival or outage, call end
    std::string text;
  };
  std::vector<Event> events;
  // The first call that had not returned before `at`.
  const auto callAt = [&](std::int64_t at) {
    std::size_t call = 0;
    while (call < log.calls.size() && log.calls[call].endMs < at) ++call;
    return call;
  };
  for (std::size_t i = 0; i < log.calls.size(); ++i) {
    const CallRecord& call = log.calls[i];
    const CallPlan& plan = schedule.calls[i];
    std::ostringstream start;
    start << "call " << i << " after a pause of " << plan.gapMs << " ms"
          << (call.reopenedBefore ? (call.openFailed ? ", reopen FAILED" : ", reopened") : "")
          << ": " << Hex(CommandOf(plan, static_cast<int>(i)));
    if (plan.hops > 0) start << " (" << int{plan.hops} << " GET RESPONSE)";
    events.push_back({call.startMs, i, 0, start.str()});
    const CallJudgement& judged = judgement.calls[i];
    std::ostringstream end;
    end << "call " << i << " returned " << Status(call.status, call.data) << ", its own answer "
        << Status(call.expectedStatus, call.expectedData) << ": " << VerdictName(judged.verdict);
    if (judged.strayInFlight) end << " [stray in flight]";
    if (judged.healed) end << " [healed]";
    events.push_back({call.endMs, i, 3, end.str()});
  }
  for (std::size_t w = 0; w < log.writes.size(); ++w) {
    const WriteRecord& write = log.writes[w];
    events.push_back({write.atMs, static_cast<std::size_t>(write.call), 1,
                      "  write #" + std::to_string(w) + " " + Hex(write.frame) + " -> " +
                          write.shape.Describe()});
  }
  for (std::size_t e = 0; e < log.emissions.size(); ++e) {
    const EmissionRecord& emission = log.emissions[e];
    for (std::size_t p = 0; p < emission.times.size(); ++p) {
      std::ostringstream text;
      text << "    device: " << (emission.late ? "late " : "") << EmissionName(emission.kind)
           << " of #" << emission.write;
      if (!emission.bytes.empty()) text << " [" << Hex(emission.bytes) << "]";
      if (emission.times.size() > 1) text << " piece " << p + 1 << "/" << emission.times.size();
      text << ": " << ArrivalName(judgement.arrivals[e][p]);
      events.push_back({emission.times[p], callAt(emission.times[p]), 2, text.str()});
    }
  }
  for (const OutageRecord& outage : log.outages) {
    events.push_back({outage.fromMs, callAt(outage.fromMs), 2, "  DEVICE UNPLUGGED"});
    if (outage.toMs) {
      events.push_back({*outage.toMs, callAt(*outage.toMs), 0, "  device plugged in again"});
    }
  }
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    if (a.at != b.at) return a.at < b.at;
    return a.call != b.call ? a.call < b.call : a.order < b.order;
  });

  std::ostringstream out;
  out << schedule.Describe() << "\n"
      << "answer time (base + " << kAnswerMarginMs << " ms): " << AnswerTimeOf(schedule)
      << " ms; calls: " << judgement.Count(Verdict::kRight) << " right, "
      << judgement.Count(Verdict::kFailed) << " failed, " << judgement.Count(Verdict::kWrongAllowed)
      << " wrong where allowed, " << judgement.Count(Verdict::kWrongAnswer) << " WRONG, "
      << judgement.Count(Verdict::kNotHealed) << " NOT HEALED\n";
  for (const std::string& error : log.harnessErrors) out << "harness: " << error << "\n";
  for (const Event& event : events) {
    char time[16];
    std::snprintf(time, sizeof time, "%8lld ", static_cast<long long>(event.at));
    out << time << event.text << "\n";
  }
  return out.str();
}

}  // namespace talven::testing::faultsim
