// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// One command and its answer on a HID reader, and keeping the device in step:
// only the reports that answer this very command are taken as its answer.
#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "platform/platform.h"
#include "trace/trace.h"
#include "transport/hid_reader.h"

namespace talven {

HidReader::ReportRead HidReader::ReadStray(std::uint32_t timeoutMs, const char* failure) {
  const std::size_t payload = reportLengths_.input > 0 ? reportLengths_.input - 1u : 0;
  const std::unique_ptr<std::uint8_t[]> report(new (std::nothrow) std::uint8_t[payload + 1]);
  if (!report) return ReportRead::kFailed;
  std::uint32_t count = 0;
  platform::Platform& system = platform::CurrentPlatform();
  const std::uint32_t start = system.TickMs();
  const ReportRead read = ReadReportWithin(std::span(report.get(), payload), count, timeoutMs);
  if (read == ReportRead::kNone) {
    // A read that gave up before its time is made up for, so that the loops
    // that wait for quiet never spin.
    const std::uint32_t waited = system.TickMs() - start;
    if (waited < timeoutMs) system.SleepMs(timeoutMs - waited);
  }
  if (read == ReportRead::kReport) {
    const auto bytes = std::span(report.get(), std::min<std::size_t>(count, payload));
    if (failure != nullptr) {
      trace::ExchangeFailed(TraceMark(), failure, bytes);
    } else {
      trace::InputDiscarded(TraceMark(), bytes);
    }
  }
  return read;
}

std::optional<ExchangeStep> HidReader::BringInStep() {
  platform::Platform& system = platform::CurrentPlatform();
  std::optional<std::uint32_t> since = line_.OutOfStepSince();
  if (!since) {
    // In step so far: one look at the queue, without waiting.
    switch (ReadStray(0, nullptr)) {
      case ReportRead::kNone:
        return ExchangeStep{};
      case ReportRead::kFailed:
        trace::Note(TraceMark(), "not sent: the device failed");
        line_.MarkOutOfStep(system.TickMs());
        return std::nullopt;
      case ReportRead::kReport:
        break;
    }
    // A report that came before the command is no answer to it, and more may
    // follow: out of step. No answer is owed, so only the quiet counts.
    since = system.TickMs() - kGraceMs;
    line_.MarkOutOfStep(*since);
  }
  const std::uint32_t sinceMark = system.TickMs() - *since;
  bool dropped = false;
  if (!DiscardReports(kGraceMs - std::min(sinceMark, kGraceMs), kQuietMs, dropped)) {
    trace::Note(TraceMark(),
                "not sent: the device did not fall quiet after the failed exchange or the unasked "
                "reports, or it failed");
    line_.MarkOutOfStep(system.TickMs());
    return std::nullopt;
  }
  return ExchangeStep{true, *since, dropped};
}

bool HidReader::DiscardReports(std::uint32_t graceMs, std::uint32_t quietMs, bool& droppedAny) {
  platform::Platform& system = platform::CurrentPlatform();
  QuietWatch watch(system.TickMs(), graceMs, quietMs, kMaxDiscardMs);
  for (;;) {
    std::uint32_t wait = 0;
    switch (watch.Check(system.TickMs(), wait)) {
      case QuietWatch::Verdict::kQuiet:
        return true;
      case QuietWatch::Verdict::kNeverQuiet:
        return false;
      case QuietWatch::Verdict::kWait:
        break;
    }
    switch (ReadStray(wait, nullptr)) {
      case ReportRead::kFailed:
        return false;
      case ReportRead::kReport:
        watch.InputAt(system.TickMs());
        droppedAny = true;
        break;
      case ReportRead::kNone:
        break;
    }
  }
}

bool HidReader::StaysQuiet(std::uint32_t start, std::uint32_t windowMs) {
  platform::Platform& system = platform::CurrentPlatform();
  for (;;) {
    const std::uint32_t elapsed = system.TickMs() - start;
    if (elapsed >= windowMs) return true;
    switch (ReadStray(windowMs - elapsed, "a further report came behind the answer")) {
      case ReportRead::kNone:
        break;  // the clock tells whether the window is over
      case ReportRead::kFailed:
      case ReportRead::kReport:
        return false;
    }
  }
}

FrameResult HidReader::Exchange(std::span<const std::uint8_t> command,
                                std::span<std::uint8_t> response, std::uint32_t& received,
                                int channel) {
  if (command.empty() || command.size() > kMaxFramePayload || response.empty()) {
    return FrameResult::kInvalidArguments;
  }
  platform::Platform& system = platform::CurrentPlatform();
  const auto fail = [&] {
    // Part of an answer, an answer still to come, or one more may follow.
    received = 0;
    line_.MarkOutOfStep(system.TickMs());
    return FrameResult::kDeviceFailed;
  };
  const std::optional<ExchangeStep> step = BringInStep();
  const bool getResponseDue = std::exchange(getResponseDue_, false);
  if (!step) {
    received = 0;
    return FrameResult::kDeviceFailed;
  }
  if (getResponseDue && step->inputDropped) {
    // The 61 xx that this GET RESPONSE follows may have been a stale frame,
    // and what was dropped the command's own answer.
    trace::Note(TraceMark(), "not sent: input came between a 61 xx answer and its GET RESPONSE");
    return fail();
  }
  if (SendFrame(command, channel) != FrameResult::kCompleted) return fail();
  PauseAfterSending(command);

  std::uint32_t count = 0;
  if (ReceiveFrame(response, count) != FrameResult::kCompleted) return fail();
  const std::span<const std::uint8_t> answer =
      response.first(std::min<std::size_t>(count, response.size()));
  // Less than a status word, or the command's own head coming back: no answer.
  if (answer.size() < 2) {
    trace::ExchangeFailed(TraceMark(), "a frame shorter than a status word", answer);
    return fail();
  }
  if (EchoesCommandHead(answer, command, channel)) {
    trace::ExchangeFailed(TraceMark(), "the command frame came back (an echo)", answer);
    return fail();
  }
  if (step->suspect) {
    // Quiet for a whole answer time behind the frame: had it been a stale
    // one, this command's own answer would have come by now, on time or
    // after the card finished the late command.
    if (!StaysQuiet(system.TickMs(), kSuspectWindowMs)) return fail();
    // In step again, but not yet after a bare 61 xx: the same call's GET
    // RESPONSE is suspect too, as a late answer may still come.
    getResponseDue_ = CallsForGetResponse(answer);
    if (!getResponseDue_) line_.MarkInStep(step->since);
  }
  received = static_cast<std::uint32_t>(answer.size());
  return FrameResult::kCompleted;
}

}  // namespace talven
