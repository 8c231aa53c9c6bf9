// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tests/support/scripted_serial_port.h"

#include <algorithm>
#include <utility>

#include "transport/line_state.h"

namespace talven::testing {

using platform::Status;

ScriptedSerialPort::ScriptedSerialPort(std::vector<Batch> batches, std::uint32_t startTick,
                                       platform::Platform& inner)
    : ForwardingPlatform(inner), start_(startTick), now_(startTick) {
  // A new line, on a clock of its own: what the library remembers of lines
  // from earlier scripts (their names come back) does not hold for it.
  ForgetLines();
  // Going through Send keeps the queue sorted by arrival time whatever order the batches were
  // given in.
  for (Batch& batch : batches) Send(std::move(batch));
}

void ScriptedSerialPort::Send(Batch batch) {
  // upper_bound inserts after every batch due at the same time or earlier: with batches at 5, 10,
  // 10 and 20, a new one at 10 goes after both tens and before 20.
  const auto later =
      std::upper_bound(batches_.begin(), batches_.end(), batch.atMs,
                       [](std::uint32_t atMs, const Batch& queued) { return atMs < queued.atMs; });
  batches_.insert(later, std::move(batch));
}

void ScriptedSerialPort::AnswerWith(Answerer answerer, std::uint32_t delayMs) {
  answerer_ = std::move(answerer);
  answerDelayMs_ = delayMs;
}

void ScriptedSerialPort::DropInput() {
  waiting_.clear();
  batches_.clear();
  lineErrorPending_ = false;
}

void ScriptedSerialPort::Replug() {
  DropInput();
  hungUp_ = false;
}

bool ScriptedSerialPort::IsThePort(platform::DeviceHandle port) {
  if (open_ && port == port_) return true;
  // Counts calls on another handle, or on the right one while the port is closed.
  ++strayHandles_;
  return false;
}

// Only PollSerial calls this, so bytes become readable only once a poll finds them due; line
// errors and hang-ups stay set once a batch brings them.
void ScriptedSerialPort::Arrive() {
  while (!batches_.empty() && Elapsed() >= batches_.front().atMs) {
    const Batch& batch = batches_.front();
    waiting_.insert(waiting_.end(), batch.bytes.begin(), batch.bytes.end());
    lineErrorPending_ = lineErrorPending_ || batch.lineError;
    hungUp_ = hungUp_ || batch.hangUp;
    batches_.pop_front();
  }
}

Status ScriptedSerialPort::OpenSerialPort(const char* name, platform::DeviceHandle* port) {
  // An injected failure is checked before busy, so a second open while open gives kBusy only when
  // no failure is set.
  if (Status status; failures_.Failing(SerialCall::kOpen, status)) return status;
  if (open_) return Status::kBusy;
  open_ = true;
  openedName_ = name;
  *port = port_;
  return Status::kOk;
}

Status ScriptedSerialPort::WriteSerial(platform::DeviceHandle port,
                                       std::span<const std::uint8_t> bytes) {
  // Marked before any failure check, so a failed or refused write also leaves its mark.
  lastWrite_ = {taken_.size(), Elapsed(), failures_.Calls(SerialCall::kPoll)};
  if (Status status; failures_.Failing(SerialCall::kWrite, status)) return status;
  if (!IsThePort(port)) return Status::kFailed;
  if (hungUp_) {
    ++hangUpsReported_;
    return Status::kHangUp;
  }
  written_.emplace_back(bytes.begin(), bytes.end());
  if (answerer_) {
    if (Bytes answer = answerer_(bytes); !answer.empty()) {
      // The answer is due relative to the clock's start: a write at 40 ms with a 5 ms delay gives
      // a batch at 45 ms.
      Send({Elapsed() + answerDelayMs_, std::move(answer)});
    }
  }
  return Status::kOk;
}

Status ScriptedSerialPort::ReadSerial(platform::DeviceHandle port, std::span<std::uint8_t> buffer,
                                      std::size_t* count) {
  if (Status status; failures_.Failing(SerialCall::kRead, status)) return status;
  if (!IsThePort(port)) return Status::kFailed;
  // Returns kOk with a count of 0 when nothing waits; readLimit can split an answer over several
  // reads.
  const std::size_t n = std::min({buffer.size(), waiting_.size(), readLimit});
  std::copy_n(waiting_.begin(), n, buffer.begin());
  taken_.insert(taken_.end(), waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(n));
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(n));
  *count = n;
  return Status::kOk;
}

Status ScriptedSerialPort::PollSerial(platform::DeviceHandle port,
                                      platform::SerialPortState* state) {
  if (Status status; failures_.Failing(SerialCall::kPoll, status)) return status;
  if (!IsThePort(port)) return Status::kFailed;
  // The clock moves before Arrive, so a poll's cost can itself make batches due.
  now_ += pollCostMs;
  Arrive();
  if (hungUp_) {
    ++hangUpsReported_;
    return Status::kHangUp;
  }
  // A line error is reported once and then cleared; a hang-up returns first and leaves it pending.
  state->line_error = std::exchange(lineErrorPending_, false);
  if (state->line_error) ++lineErrorsReported_;
  state->bytes_waiting = static_cast<std::uint32_t>(waiting_.size());
  return Status::kOk;
}

Status ScriptedSerialPort::WaitSerialInput(platform::DeviceHandle port, std::uint32_t timeoutMs) {
  if (Status status; failures_.Failing(SerialCall::kWait, status)) return status;
  if (!IsThePort(port)) return Status::kFailed;
  waits_.push_back(timeoutMs);
  std::uint32_t wait = timeoutMs;
  if (!batches_.empty())
    wait = std::min(wait, batches_.front().atMs - std::min(batches_.front().atMs, Elapsed()));
  if (waitLimitMs != 0) wait = std::min(wait, waitLimitMs);
  now_ += wait;
  return Status::kOk;
}

Status ScriptedSerialPort::CloseDevice(platform::DeviceHandle device) {
  // Handles other than the port go to the inner platform; the port's own handle while closed
  // counts as stray before any injected failure.
  if (device != port_) return ForwardingPlatform::CloseDevice(device);
  if (!IsThePort(device)) return Status::kFailed;
  if (Status status; failures_.Failing(SerialCall::kClose, status)) return status;
  open_ = false;
  return Status::kOk;
}

Status ScriptedSerialPort::MoveDevice(platform::DeviceHandle device, std::uint32_t lowest,
                                      platform::DeviceHandle* moved) {
  if (device != port_) return ForwardingPlatform::MoveDevice(device, lowest, moved);
  if (!IsThePort(device)) return Status::kFailed;
  if (Status status; failures_.Failing(SerialCall::kMove, status)) return status;
  // After a move, calls on the old handle count as stray.
  port_ = lowest;
  *moved = port_;
  return Status::kOk;
}

}  // namespace talven::testing
