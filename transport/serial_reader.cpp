#include "transport/serial_reader.h"

#include <algorithm>
#include <array>

#include "platform/platform.h"
#include "trace/trace.h"
#include "transport/device_close.h"

namespace talven {
namespace {

constexpr std::size_t kMaxCommand = 255;
// A response frame is at most its length byte and 255 bytes.
constexpr std::uint32_t kMaxFrame = 256;
constexpr std::size_t kReceiveBufferSize = 512;
// The whole answer must have come this long after the end of the write.
constexpr std::uint32_t kDeadlineMs = 1000;
// Until the length byte has come, the frame counts as the longest one.
constexpr std::uint8_t kUnknownLength = 0xFF;

}  // namespace

ReaderHandle SerialReader::Open(const char* name) {
  if (name == nullptr) return 0;
  platform::DeviceHandle port = platform::kNone;
  if (platform::CurrentPlatform().OpenSerialPort(name, &port) != platform::Status::kOk) return 0;
  SetHandle(port);
  // An earlier session's late answer must not pass for the first one. Only
  // what waits now goes: opening costs no wait. A port that keeps talking is
  // dealt with again before the first command.
  outOfStep_ = !DiscardInput(0, 0);
  failedAt_ = platform::CurrentPlatform().TickMs();
  return port;
}

bool SerialReader::DiscardInput(std::uint32_t graceMs, std::uint32_t quietMs) {
  platform::Platform& system = platform::CurrentPlatform();
  const std::uint32_t start = system.TickMs();
  std::uint32_t lastInput = start;
  std::array<std::uint8_t, kReceiveBufferSize> dropped;
  for (;;) {
    platform::SerialPortState state;
    if (system.PollSerial(GetHandle(), &state) != platform::Status::kOk) return false;
    const std::uint32_t now = system.TickMs();
    if (state.bytes_waiting > 0) {
      std::size_t count = 0;
      const std::size_t wanted = std::min<std::size_t>(state.bytes_waiting, dropped.size());
      if (system.ReadSerial(GetHandle(), std::span(dropped).first(wanted), &count) !=
          platform::Status::kOk) {
        return false;
      }
      trace::InputDiscarded(TraceMark(), std::span(dropped).first(std::min(count, wanted)));
      lastInput = now;
    } else {
      // Differences of ticks, so that the tick's wrap ends nothing early.
      const std::uint32_t quiet = now - lastInput;
      const std::uint32_t elapsed = now - start;
      if (quiet >= quietMs && elapsed >= graceMs) return true;
      if (elapsed >= graceMs + kMaxDiscardMs) return false;
      const std::uint32_t wait =
          std::max(quietMs - std::min(quiet, quietMs), graceMs - std::min(elapsed, graceMs));
      if (system.WaitSerialInput(GetHandle(), wait) != platform::Status::kOk) system.SleepMs(1);
    }
  }
}

ReaderHandle SerialReader::MoveHandle(ReaderHandle lowest) {
  const ReaderHandle moved = MoveDeviceHandle(GetHandle(), lowest);
  if (moved != 0) SetHandle(moved);
  return moved;
}

bool SerialReader::Close() {
  return CloseDeviceHandle(GetHandle());
}

bool SerialReader::WriteRaw(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return false;
  return platform::CurrentPlatform().WriteSerial(GetHandle(), bytes) == platform::Status::kOk;
}

bool SerialReader::ReadRaw(std::span<std::uint8_t> buffer, std::uint32_t& delivered) {
  if (buffer.empty() || delivered == 0) return false;
  const std::size_t wanted = std::min<std::size_t>(delivered, buffer.size());
  std::size_t count = 0;
  if (platform::CurrentPlatform().ReadSerial(GetHandle(), buffer.first(wanted), &count) !=
      platform::Status::kOk) {
    return false;
  }
  delivered = static_cast<std::uint32_t>(std::min(count, wanted));
  return true;
}

FrameResult SerialReader::Exchange(std::span<const std::uint8_t> command,
                                   std::span<std::uint8_t> response, std::uint32_t& received,
                                   int channel) {
  // No frame carries these: nothing is dropped or sent for them.
  if (command.empty() || command.size() > kMaxCommand || response.empty()) {
    return FrameResult::kMissingArgument;
  }
  platform::Platform& system = platform::CurrentPlatform();
  if (outOfStep_) {
    // What a late answer has left, or is still sending, goes first.
    const std::uint32_t sinceFailure = system.TickMs() - failedAt_;
    if (!DiscardInput(kGraceMs - std::min(sinceFailure, kGraceMs), kQuietMs)) {
      trace::Note(TraceMark(),
                  "not sent: the line did not fall quiet after the failed exchange, or the port "
                  "failed");
      failedAt_ = system.TickMs();
      received = 0;
      return FrameResult::kFailed;
    }
    outOfStep_ = false;
  }
  FrameResult result = SendFrame(command, channel);
  if (result == FrameResult::kOk) result = ReceiveAnswer(response, received);
  if (result == FrameResult::kFailed) {
    // Part of a frame, or an answer still to come, may follow: out of step.
    received = 0;
    outOfStep_ = true;
    failedAt_ = system.TickMs();
  }
  return result;
}

// Polls the port and takes each batch as it comes. The deadline is looked at
// only when a poll finds nothing, and only then does the exchange wait: for
// input, or for the time left, so that a silent reader costs no CPU.
FrameResult SerialReader::ReceiveAnswer(std::span<std::uint8_t> response, std::uint32_t& received) {
  platform::Platform& system = platform::CurrentPlatform();
  const std::uint32_t start = system.TickMs();
  std::array<std::uint8_t, kReceiveBufferSize> frame;
  frame[0] = kUnknownLength;
  std::uint32_t total = 0;

  for (;;) {
    platform::SerialPortState state;
    // A line error, a hang-up or a port that no longer answers ends it now.
    const platform::Status polled = system.PollSerial(GetHandle(), &state);
    if (polled != platform::Status::kOk || state.line_error) {
      trace::ExchangeFailed(TraceMark(),
                            polled == platform::Status::kHangUp ? "the line hung up"
                            : polled != platform::Status::kOk   ? "the port failed"
                                                                : "line error",
                            std::span(frame).first(total));
      received = 0;
      return FrameResult::kFailed;
    }
    std::uint32_t taken = 0;
    if (std::uint32_t wanted = state.bytes_waiting; wanted > 0) {
      if (wanted > kMaxFrame - total) {
        // Too many bytes for the rest of this frame: they stay in the port
        // for the next exchange.
        if (total > 0) {
          trace::ExchangeFailed(TraceMark(), "more bytes came than the frame can hold",
                                std::span(frame).first(total));
          received = 0;
          return FrameResult::kFailed;
        }
        // Before this answer's first byte, though, that would fail every
        // exchange from now on: the port gives up the longest frame's worth,
        // which holds a whole frame, and keeps the rest.
        wanted = kMaxFrame;
      }
      taken = wanted;
      if (ReceiveFrame(std::span(frame).subspan(total, wanted), taken) != FrameResult::kOk) {
        trace::ExchangeFailed(TraceMark(), "the read failed", std::span(frame).first(total));
        received = 0;
        return FrameResult::kFailed;
      }
      taken = std::min(taken, wanted);  // a short read advances by what came
      total += taken;
    }
    if (taken == 0) {
      const std::uint32_t elapsed = system.TickMs() - start;  // wraps like the tick
      if (elapsed > kDeadlineMs) {
        trace::DeadlinePassed(TraceMark(), "no whole answer", kDeadlineMs,
                              std::span(frame).first(total));
        received = 0;
        return FrameResult::kFailed;
      }
      if (system.WaitSerialInput(GetHandle(), kDeadlineMs + 1 - elapsed) != platform::Status::kOk) {
        system.SleepMs(1);
      }
      continue;
    }
    if (total >= frame[0] + 1u) break;
  }
  trace::FrameReceived(TraceMark(), std::span(frame).first(total));

  // Everything after the length byte, bytes beyond the frame's end included.
  const std::uint32_t n = total - 1;
  if (response.size() < n) return FrameResult::kMissingArgument;
  std::copy_n(frame.begin() + 1, n, response.begin());
  received = n;
  return FrameResult::kOk;
}

}  // namespace talven
