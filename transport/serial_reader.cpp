// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "transport/serial_reader.h"

#include <algorithm>
#include <array>

#include "platform/platform.h"
#include "trace/trace.h"

namespace talven {
namespace {

// Until the length byte has come, the frame counts as the longest one.
constexpr std::uint8_t kUnknownLength = 0xFF;

const char* PollFailure(platform::Status polled) {
  return polled == platform::Status::kHangUp ? "the line hung up" : "the port failed";
}

}  // namespace

ReaderHandle SerialReader::Open(const char* name) {
  if (name == nullptr) return 0;
  // The line as earlier readers left it: out of step after a failure. What
  // waits in the port now is seen by the look before the first command. A
  // second reader on a line this process holds is refused before the port is
  // touched, even where the system would let it open twice.
  platform::Platform& system = platform::CurrentPlatform();
  if (!JoinLine(system.SerialPortKey(name))) {
    trace::Note(trace::ReaderMark{}, "not opened: the line is held by another reader");
    return 0;
  }
  platform::DeviceHandle port = platform::kNone;
  if (system.OpenSerialPort(name, &port) != platform::Status::kOk) {
    LeaveLine();
    return 0;
  }
  SetHandle(port);
  return port;
}

bool SerialReader::LineIsUp() {
  platform::SerialPortState state;
  if (platform::CurrentPlatform().PollSerial(GetHandle(), &state) != platform::Status::kOk) {
    return false;
  }
  // Unasked input, or an error this poll has now cleared.
  if (state.bytes_waiting > 0 || state.line_error) MarkUnaskedInput();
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

SerialReader::Input SerialReader::LookAtLine() {
  platform::SerialPortState state;
  const platform::Status polled = platform::CurrentPlatform().PollSerial(GetHandle(), &state);
  if (polled != platform::Status::kOk) {
    trace::Note(TraceMark(), polled == platform::Status::kHangUp ? "not sent: the line hung up"
                                                                 : "not sent: the port failed");
    return Input::kFailed;
  }
  if (state.line_error) {
    // As one during the exchange would, and this poll has cleared it.
    trace::Note(TraceMark(), "not sent: line error");
    return Input::kFailed;
  }
  return state.bytes_waiting > 0 ? Input::kCame : Input::kNone;
}

SerialReader::Input SerialReader::ReadStray(std::uint32_t waitMs, const char* failure) {
  platform::Platform& system = platform::CurrentPlatform();
  platform::SerialPortState state;
  const platform::Status polled = system.PollSerial(GetHandle(), &state);
  // A line error while input is dropped is one more reason to drop; behind
  // an answer it fails the exchange.
  if (polled != platform::Status::kOk || (failure != nullptr && state.line_error)) {
    if (failure != nullptr) {
      trace::ExchangeFailed(
          TraceMark(), polled != platform::Status::kOk ? PollFailure(polled) : "line error", {});
    }
    return Input::kFailed;
  }
  // Waits only when nothing waits already, and then for the caller to look again.
  if (state.bytes_waiting == 0) {
    if (waitMs > 0 && system.WaitSerialInput(GetHandle(), waitMs) != platform::Status::kOk) {
      system.SleepMs(1);
    }
    return Input::kNone;
  }
  std::array<std::uint8_t, 512> stray;
  std::size_t count = 0;
  const std::size_t wanted = std::min<std::size_t>(state.bytes_waiting, stray.size());
  if (system.ReadSerial(GetHandle(), std::span(stray).first(wanted), &count) !=
      platform::Status::kOk) {
    return Input::kFailed;
  }
  const auto bytes = std::span(stray).first(std::min(count, wanted));
  if (failure != nullptr) {
    trace::ExchangeFailed(TraceMark(), failure, bytes);
  } else {
    trace::InputDiscarded(TraceMark(), bytes);
  }
  return Input::kCame;
}

FrameResult SerialReader::SendCommand(std::span<const std::uint8_t> command, int channel) {
  return SendFrame(command, channel);
}

// Takes each batch as it comes. The deadline is looked at only when a poll
// finds nothing, and only then does the exchange wait: for input, or for the
// time left, so that a silent reader costs no CPU.
FrameResult SerialReader::TakeAnswer(std::span<std::uint8_t> /*response*/,
                                     std::span<const std::uint8_t>& answer) {
  platform::Platform& system = platform::CurrentPlatform();
  const std::uint32_t start = system.TickMs();
  frame_[0] = kUnknownLength;
  std::uint32_t total = 0;
  const auto fail = [&](const char* why) {
    trace::ExchangeFailed(TraceMark(), why, std::span(frame_).first(total));
    return FrameResult::kDeviceFailed;
  };
  for (;;) {
    platform::SerialPortState state;
    // A line error, a hang-up or a port that no longer answers ends it now.
    const platform::Status polled = system.PollSerial(GetHandle(), &state);
    if (polled != platform::Status::kOk) return fail(PollFailure(polled));
    if (state.line_error) return fail("line error");
    std::uint32_t taken = 0;
    if (const std::uint32_t waiting = state.bytes_waiting; waiting > 0) {
      // All that waits, as far as the buffer goes: bytes beyond the frame's
      // end show that the answer is not this command's alone.
      const std::uint32_t wanted = std::min<std::uint32_t>(waiting, frame_.size() - total);
      if (ReceiveFrame(std::span(frame_).subspan(total, wanted), taken) !=
          FrameResult::kCompleted) {
        return fail("the read failed");
      }
      taken = std::min(taken, wanted);  // a short read advances by what came
      total += taken;
    }
    // A stale frame and this command's own glued together look like this:
    // which of them answers the command, nobody can tell.
    if (total > frame_[0] + 1u) return fail("bytes came beyond the end of the frame");
    if (total == frame_[0] + 1u) break;
    if (taken == 0) {
      const std::uint32_t elapsed = system.TickMs() - start;  // wraps like the tick
      if (elapsed > kDeadlineMs) {
        trace::DeadlinePassed(TraceMark(), "no whole answer", kDeadlineMs,
                              std::span(frame_).first(total));
        return FrameResult::kDeviceFailed;
      }
      if (system.WaitSerialInput(GetHandle(), kDeadlineMs + 1 - elapsed) != platform::Status::kOk) {
        system.SleepMs(1);
      }
    }
  }
  trace::FrameReceived(TraceMark(), std::span(frame_).first(total));
  answer = std::span(frame_).subspan(1, total - 1);
  return FrameResult::kCompleted;
}

}  // namespace talven
