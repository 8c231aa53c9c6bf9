// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "transport/line_reader.h"

#include <algorithm>
#include <utility>

#include "platform/platform.h"
#include "trace/trace.h"
#include "transport/device_close.h"

namespace talven {

bool LineReader::JoinLine(std::string_view name) {
  return line_.Join(name) == LineState::JoinResult::kJoined;
}

void LineReader::MarkUnaskedInput() {
  if (!line_.OutOfStepSince()) {
    line_.MarkOutOfStep(platform::CurrentPlatform().TickMs() - timing_.graceMs);
  }
}

ReaderHandle LineReader::MoveHandle(ReaderHandle lowest) {
  const ReaderHandle moved = MoveDeviceHandle(GetHandle(), lowest);
  if (moved != 0) SetHandle(moved);
  return moved;
}

bool LineReader::Close() {
  if (!CloseDeviceHandle(GetHandle())) return false;
  line_.Leave();
  return true;
}

std::optional<ExchangeStep> LineReader::BringInStep() {
  platform::Platform& system = platform::CurrentPlatform();
  std::optional<std::uint32_t> since = line_.OutOfStepSince();
  bool dropped = false;
  if (!since) {
    // In step so far: one look, without waiting.
    switch (LookAtLine()) {
      case Input::kNone:
        return ExchangeStep{};
      case Input::kFailed:
        line_.MarkOutOfStep(system.TickMs());
        return std::nullopt;
      case Input::kCame:
        break;
    }
    // Input that came before the command is no answer to it, and more of it
    // may follow: the line is out of step. No answer is owed, so only the
    // quiet counts.
    dropped = true;
    since = system.TickMs() - timing_.graceMs;
    line_.MarkOutOfStep(*since);
  }
  // What a late answer has left, or is still sending, goes first.
  const std::uint32_t sinceMark = system.TickMs() - *since;
  if (!DropUntilQuiet(timing_.graceMs - std::min(sinceMark, timing_.graceMs), dropped)) {
    trace::Note(TraceMark(),
                "not sent: the line did not fall quiet after the failed exchange or the unasked "
                "input, or it failed");
    line_.MarkOutOfStep(system.TickMs());
    return std::nullopt;
  }
  return ExchangeStep{true, *since, dropped};
}

bool LineReader::DropUntilQuiet(std::uint32_t graceMs, bool& droppedAny) {
  platform::Platform& system = platform::CurrentPlatform();
  QuietWatch watch(system.TickMs(), graceMs, timing_.quietMs, timing_.maxDiscardMs);
  for (;;) {
    std::uint32_t wait = 0;
    // Looked at after input too: a line that never stops sending is given
    // up as well.
    const QuietWatch::Verdict verdict = watch.Check(system.TickMs(), wait);
    if (verdict == QuietWatch::Verdict::kNeverQuiet) return false;
    // Quiet by the clock: one last look, without waiting, for input that
    // came during the last wait.
    if (verdict == QuietWatch::Verdict::kQuiet) wait = 0;
    switch (ReadStray(wait, nullptr)) {
      case Input::kFailed:
        return false;
      case Input::kCame:
        watch.InputAt(system.TickMs());
        droppedAny = true;
        break;
      case Input::kNone:
        if (verdict == QuietWatch::Verdict::kQuiet) return true;
        break;
    }
  }
}

bool LineReader::StaysQuiet() {
  platform::Platform& system = platform::CurrentPlatform();
  const std::uint32_t start = system.TickMs();
  for (;;) {
    const std::uint32_t elapsed = system.TickMs() - start;
    const std::uint32_t left = timing_.suspectWindowMs - std::min(elapsed, timing_.suspectWindowMs);
    // The last look, with the window over, waits no more: input that came
    // during the last wait still counts.
    if (ReadStray(left, "input came behind the answer") != Input::kNone) return false;
    if (left == 0) return true;
  }
}

FrameResult LineReader::Fail(std::uint32_t& received) {
  received = 0;
  line_.MarkOutOfStep(platform::CurrentPlatform().TickMs());
  return FrameResult::kDeviceFailed;
}

FrameResult LineReader::Exchange(std::span<const std::uint8_t> command,
                                 std::span<std::uint8_t> response, std::uint32_t& received,
                                 int channel) {
  // No frame carries these: nothing is dropped or sent for them.
  if (command.empty() || command.size() > kMaxFramePayload || response.empty()) {
    return FrameResult::kInvalidArguments;
  }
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
    return Fail(received);
  }
  if (SendCommand(command, channel) != FrameResult::kCompleted) return Fail(received);
  std::span<const std::uint8_t> answer;
  if (TakeAnswer(response, answer) != FrameResult::kCompleted) return Fail(received);
  // Less than a status word, or the command's own head coming back: no answer.
  if (answer.size() < 2) {
    trace::ExchangeFailed(TraceMark(), "a frame shorter than a status word", answer);
    return Fail(received);
  }
  if (EchoesCommandHead(answer, command, channel)) {
    trace::ExchangeFailed(TraceMark(), "the command frame came back (an echo)", answer);
    return Fail(received);
  }
  // Quiet for a whole answer time behind the frame: had it been a stale one,
  // this command's own answer would have come by now, on time or after the
  // card finished the late command.
  if (step->suspect && !StaysQuiet()) return Fail(received);

  FrameResult result = FrameResult::kCompleted;
  if (answer.data() != response.data()) {
    // The answer is whole and the line in step: only the caller's buffer is short.
    if (response.size() < answer.size()) {
      result = FrameResult::kAnswerTooLong;
    } else {
      std::copy(answer.begin(), answer.end(), response.begin());
    }
  }
  if (step->suspect) {
    // One frame, and quiet behind it: the line is in step again. Not yet
    // after a bare 61 xx: the late answer of the failed call may still come
    // while the same call's GET RESPONSE is in flight, which then listens
    // behind its answer too.
    getResponseDue_ = result == FrameResult::kCompleted && CallsForGetResponse(answer);
    if (!getResponseDue_) line_.MarkInStep(step->since);
  }
  if (result == FrameResult::kCompleted) received = static_cast<std::uint32_t>(answer.size());
  return result;
}

}  // namespace talven
