// One command and its answer on a HID reader, and keeping the device in step:
// only the reports that answer this very command are taken as its answer.
#include <algorithm>
#include <memory>
#include <new>

#include "platform/platform.h"
#include "trace/trace.h"
#include "transport/hid_reader.h"

namespace talven {

HidReader::ReportRead HidReader::ReadStray(std::uint32_t timeoutMs, const char* failure) {
  const std::size_t payload = reportLengths_.input > 0 ? reportLengths_.input - 1u : 0;
  const std::unique_ptr<std::uint8_t[]> report(new (std::nothrow) std::uint8_t[payload + 1]);
  if (!report) return ReportRead::kFailed;
  std::uint32_t count = 0;
  const ReportRead read = ReadReportWithin(std::span(report.get(), payload), count, timeoutMs);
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

std::optional<HidReader::Step> HidReader::BringInStep() {
  platform::Platform& system = platform::CurrentPlatform();
  std::optional<std::uint32_t> since = line_.OutOfStepSince();
  if (!since) {
    // In step so far: one look at the queue, without waiting.
    switch (ReadStray(0, nullptr)) {
      case ReportRead::kNone:
        return Step{false, 0};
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
  if (!DiscardReports(kGraceMs - std::min(sinceMark, kGraceMs), kQuietMs)) {
    trace::Note(TraceMark(),
                "not sent: the device did not fall quiet after the failed exchange or the unasked "
                "reports, or it failed");
    line_.MarkOutOfStep(system.TickMs());
    return std::nullopt;
  }
  return Step{true, *since};
}

bool HidReader::DiscardReports(std::uint32_t graceMs, std::uint32_t quietMs) {
  platform::Platform& system = platform::CurrentPlatform();
  const std::uint32_t start = system.TickMs();
  std::uint32_t lastInput = start;
  for (;;) {
    const std::uint32_t now = system.TickMs();
    // Differences of ticks, so that the tick's wrap ends nothing early.
    const std::uint32_t quiet = now - lastInput;
    const std::uint32_t elapsed = now - start;
    if (quiet >= quietMs && elapsed >= graceMs) return true;
    if (elapsed >= graceMs + kMaxDiscardMs) return false;
    const std::uint32_t wait =
        std::max(quietMs - std::min(quiet, quietMs), graceMs - std::min(elapsed, graceMs));
    switch (ReadStray(wait, nullptr)) {
      case ReportRead::kFailed:
        return false;
      case ReportRead::kReport:
        lastInput = system.TickMs();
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
  const std::optional<Step> step = BringInStep();
  if (!step) {
    received = 0;
    return FrameResult::kDeviceFailed;
  }
  if (SendFrame(command, channel) != FrameResult::kCompleted) return fail();
  const std::uint32_t sentAt = system.TickMs();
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
  if (EchoesCommandHead(answer, command.size(), channel)) {
    trace::ExchangeFailed(TraceMark(), "the command frame came back (an echo)", answer);
    return fail();
  }
  if (step->suspect) {
    if (!StaysQuiet(sentAt, kSuspectWindowMs)) return fail();
    line_.MarkInStep(step->since);
  }
  received = static_cast<std::uint32_t>(answer.size());
  return FrameResult::kCompleted;
}

}  // namespace talven
