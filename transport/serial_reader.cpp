// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "transport/serial_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "platform/platform.h"
#include "trace/trace.h"
#include "transport/device_close.h"

namespace talven {
namespace {

// Room for the longest frame (its length byte and 255 bytes) and as much
// again: what comes beyond a frame's end is read to be shown in the trace.
constexpr std::size_t kReceiveBufferSize = 512;
// Until the length byte has come, the frame counts as the longest one.
constexpr std::uint8_t kUnknownLength = 0xFF;

}  // namespace

ReaderHandle SerialReader::Open(const char* name) {
  if (name == nullptr) return 0;
  // The line as earlier readers left it: out of step after a failure. What
  // waits in the port now is seen by the look before the first command. A
  // second reader on a line this process holds is refused before the port is
  // touched, even where the system would let it open twice.
  if (line_.Join(platform::CurrentPlatform().SerialPortKey(name)) !=
      LineState::JoinResult::kJoined) {
    trace::Note(trace::ReaderMark{}, "not opened: the line is held by another reader");
    return 0;
  }
  platform::Platform& system = platform::CurrentPlatform();
  platform::DeviceHandle port = platform::kNone;
  if (system.OpenSerialPort(name, &port) != platform::Status::kOk) {
    line_.Leave();
    return 0;
  }
  SetHandle(port);
  return port;
}

bool SerialReader::DiscardInput(std::uint32_t graceMs, std::uint32_t quietMs, bool& droppedAny) {
  platform::Platform& system = platform::CurrentPlatform();
  QuietWatch watch(system.TickMs(), graceMs, quietMs, kMaxDiscardMs);
  std::array<std::uint8_t, kReceiveBufferSize> dropped;
  for (;;) {
    platform::SerialPortState state;
    if (system.PollSerial(GetHandle(), &state) != platform::Status::kOk) return false;
    const std::uint32_t now = system.TickMs();
    const bool input = state.bytes_waiting > 0;
    if (input) {
      std::size_t count = 0;
      const std::size_t wanted = std::min<std::size_t>(state.bytes_waiting, dropped.size());
      if (system.ReadSerial(GetHandle(), std::span(dropped).first(wanted), &count) !=
          platform::Status::kOk) {
        return false;
      }
      trace::InputDiscarded(TraceMark(), std::span(dropped).first(std::min(count, wanted)));
      watch.InputAt(now);
      if (count > 0) droppedAny = true;
    }
    // Looked at after input too: a line that never stops sending, where
    // every poll finds bytes, is given up as well.
    std::uint32_t wait = 0;
    switch (watch.Check(now, wait)) {
      case QuietWatch::Verdict::kQuiet:
        return true;
      case QuietWatch::Verdict::kNeverQuiet:
        return false;
      case QuietWatch::Verdict::kWait:
        break;
    }
    if (input) continue;  // more may be waiting already
    if (system.WaitSerialInput(GetHandle(), wait) != platform::Status::kOk) system.SleepMs(1);
  }
}

ReaderHandle SerialReader::MoveHandle(ReaderHandle lowest) {
  const ReaderHandle moved = MoveDeviceHandle(GetHandle(), lowest);
  if (moved != 0) SetHandle(moved);
  return moved;
}

bool SerialReader::Close() {
  if (!CloseDeviceHandle(GetHandle())) return false;
  line_.Leave();
  return true;
}

bool SerialReader::LineIsUp() {
  platform::Platform& system = platform::CurrentPlatform();
  platform::SerialPortState state;
  if (system.PollSerial(GetHandle(), &state) != platform::Status::kOk) return false;
  if ((state.bytes_waiting > 0 || state.line_error) && !line_.OutOfStepSince()) {
    // Unasked input, or an error this poll has now cleared: the next command
    // clears the line first. No answer is owed, so only the quiet counts.
    line_.MarkOutOfStep(system.TickMs() - kGraceMs);
  }
  return true;
}

bool SerialReader::WriteRaw(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return false;
  return platform::CurrentPlatform().WriteSerial(GetHandle(), bytes) == platform::Status::kOk;
}

bool SerialReader::ReadRaw(std::span<std::uint8_t> buffer, std::uint32_t& delivered) {
  if (buffer.empty()) return false;
  std::size_t count = 0;
  if (platform::CurrentPlatform().ReadSerial(GetHandle(), buffer, &count) !=
      platform::Status::kOk) {
    return false;
  }
  delivered = static_cast<std::uint32_t>(std::min(count, buffer.size()));
  return true;
}

std::optional<ExchangeStep> SerialReader::BringInStep() {
  platform::Platform& system = platform::CurrentPlatform();
  std::optional<std::uint32_t> since = line_.OutOfStepSince();
  if (!since) {
    // In step so far: one look, without waiting.
    platform::SerialPortState state;
    const platform::Status polled = system.PollSerial(GetHandle(), &state);
    if (polled != platform::Status::kOk) {
      trace::Note(TraceMark(), polled == platform::Status::kHangUp ? "not sent: the line hung up"
                                                                   : "not sent: the port failed");
      line_.MarkOutOfStep(system.TickMs());
      return std::nullopt;
    }
    if (state.line_error) {
      // As one during the exchange would, and this poll has cleared it.
      trace::Note(TraceMark(), "not sent: line error");
      line_.MarkOutOfStep(system.TickMs());
      return std::nullopt;
    }
    if (state.bytes_waiting == 0) return ExchangeStep{};
    // Bytes that came before the command are no answer to it, and more of
    // them may follow: the line is out of step. No answer is owed, so only
    // the quiet counts.
    since = system.TickMs() - kGraceMs;
    line_.MarkOutOfStep(*since);
  }
  // What a late answer has left, or is still sending, goes first.
  const std::uint32_t sinceMark = system.TickMs() - *since;
  bool dropped = false;
  if (!DiscardInput(kGraceMs - std::min(sinceMark, kGraceMs), kQuietMs, dropped)) {
    trace::Note(TraceMark(),
                "not sent: the line did not fall quiet after the failed exchange or the unasked "
                "input, or the port failed");
    line_.MarkOutOfStep(system.TickMs());
    return std::nullopt;
  }
  return ExchangeStep{true, *since, dropped};
}

FrameResult SerialReader::Exchange(std::span<const std::uint8_t> command,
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
    received = 0;
    line_.MarkOutOfStep(platform::CurrentPlatform().TickMs());
    return FrameResult::kDeviceFailed;
  }
  FrameResult result = SendFrame(command, channel);
  if (result == FrameResult::kCompleted) {
    result = ReceiveAnswer(command, channel, response, received, step->suspect);
  }
  if (result == FrameResult::kDeviceFailed) {
    // Part of a frame, an answer still to come, or one more frame may follow.
    received = 0;
    line_.MarkOutOfStep(platform::CurrentPlatform().TickMs());
  } else if (step->suspect) {
    // One frame, and quiet to the deadline: the line is in step again. Not
    // yet after a bare 61 xx: a late answer may still come while the same
    // call's GET RESPONSE is in flight, which then listens to its deadline too.
    getResponseDue_ =
        result == FrameResult::kCompleted && CallsForGetResponse(response.first(received));
    if (!getResponseDue_) line_.MarkInStep(step->since);
  }
  return result;
}

// Polls the port and takes each batch as it comes. The deadline is looked at
// only when a poll finds nothing, and only then does the exchange wait: for
// input, or for the time left, so that a silent reader costs no CPU. On a
// suspect line the frame is handed over only after the line has stayed quiet
// behind it for a whole answer time.
FrameResult SerialReader::ReceiveAnswer(std::span<const std::uint8_t> command, int channel,
                                        std::span<std::uint8_t> response, std::uint32_t& received,
                                        bool suspect) {
  platform::Platform& system = platform::CurrentPlatform();
  const std::uint32_t start = system.TickMs();
  std::array<std::uint8_t, kReceiveBufferSize> frame;
  frame[0] = kUnknownLength;
  std::uint32_t total = 0;
  std::optional<std::uint32_t> wholeAt;  // on a suspect line: when the frame was whole
  const auto fail = [&](const char* why) {
    trace::ExchangeFailed(TraceMark(), why, std::span(frame).first(total));
    received = 0;
    return FrameResult::kDeviceFailed;
  };

  for (;;) {
    platform::SerialPortState state;
    // A line error, a hang-up or a port that no longer answers ends it now.
    const platform::Status polled = system.PollSerial(GetHandle(), &state);
    if (polled != platform::Status::kOk || state.line_error) {
      return fail(polled == platform::Status::kHangUp ? "the line hung up"
                  : polled != platform::Status::kOk   ? "the port failed"
                                                      : "line error");
    }
    std::uint32_t taken = 0;
    if (const std::uint32_t waiting = state.bytes_waiting; waiting > 0) {
      // All that waits, as far as the buffer goes: bytes beyond the frame's
      // end show that the answer is not this command's alone.
      const std::uint32_t wanted = std::min<std::uint32_t>(waiting, frame.size() - total);
      if (ReceiveFrame(std::span(frame).subspan(total, wanted), taken) != FrameResult::kCompleted) {
        return fail("the read failed");
      }
      taken = std::min(taken, wanted);  // a short read advances by what came
      total += taken;
    }
    const bool whole = total >= frame[0] + 1u;
    // A stale frame and this command's own, glued together or one behind
    // the other on a suspect line, look like this: which of them answers
    // the command, nobody can tell.
    if (total > frame[0] + 1u) {
      return fail("bytes came beyond the end of the frame");
    }
    if (whole && !suspect) break;
    if (whole && !wholeAt) wholeAt = system.TickMs();
    if (taken == 0) {
      if (wholeAt) {
        // Quiet for a whole answer time behind the frame: had it been a
        // stale one, this command's own answer would have come by now, on
        // time or after the card finished the late command.
        const std::uint32_t quiet = system.TickMs() - *wholeAt;
        if (quiet >= kDeadlineMs) break;
        if (system.WaitSerialInput(GetHandle(), kDeadlineMs - quiet) != platform::Status::kOk) {
          system.SleepMs(1);
        }
        continue;
      }
      const std::uint32_t elapsed = system.TickMs() - start;  // wraps like the tick
      if (elapsed > kDeadlineMs) {
        trace::DeadlinePassed(TraceMark(), "no whole answer", kDeadlineMs,
                              std::span(frame).first(total));
        received = 0;
        return FrameResult::kDeviceFailed;
      }
      if (system.WaitSerialInput(GetHandle(), kDeadlineMs + 1 - elapsed) != platform::Status::kOk) {
        system.SleepMs(1);
      }
    }
  }
  const std::span<const std::uint8_t> answer = std::span(frame).subspan(1, total - 1);
  // Less than a status word, or the command's own head coming back: no answer.
  if (answer.size() < 2) return fail("a frame shorter than a status word");
  if (EchoesCommandHead(answer, command, channel)) {
    return fail("the command frame came back (an echo)");
  }
  trace::FrameReceived(TraceMark(), std::span(frame).first(total));

  // The answer is whole and the line in step: only the caller's buffer is short.
  if (response.size() < answer.size()) return FrameResult::kAnswerTooLong;
  std::copy(answer.begin(), answer.end(), response.begin());
  received = static_cast<std::uint32_t>(answer.size());
  return FrameResult::kCompleted;
}

}  // namespace talven
