// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A serial port whose far end is a script on a virtual clock: batches of bytes
// that arrive at given times, line errors, a hang-up, or answers to the frames
// written (from a simulated card reader, say). Waiting moves the clock on to
// the next arrival or the end of the wait, whichever comes first, so nothing
// is ever slept. Every serial call can be made to fail; other calls go to the
// inner platform.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tests/support/call_failures.h"
#include "tests/support/forwarding_platform.h"

namespace talven::testing {

enum class SerialCall { kOpen, kWrite, kRead, kPoll, kWait, kClose, kMove, kCount };

class ScriptedSerialPort : public ForwardingPlatform {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using Answerer = std::function<Bytes(std::span<const std::uint8_t> frame)>;

  // The handle of the one port, unless OpenAs says another; it opens under
  // any name.
  static constexpr platform::DeviceHandle kPort = 0x42;

  struct Batch {
    std::uint32_t atMs = 0;  // after the start of the clock
    Bytes bytes;
    bool lineError = false;  // the first poll from then on reports a line error
    bool hangUp = false;     // from then on the line is gone
  };

  explicit ScriptedSerialPort(std::vector<Batch> batches = {}, std::uint32_t startTick = 1000,
                              platform::Platform& inner = platform::NativePlatform());

  // Adds a batch; it arrives after those already due at the same time or
  // before.
  void Send(Batch batch);
  // From now on each frame written is answered with what `answerer` gives,
  // `delayMs` after the write (nothing for an empty answer).
  void AnswerWith(Answerer answerer, std::uint32_t delayMs = 5);
  // Forgets what waits in the port and what is still to come, as if the line
  // had lost it, and any line error not yet reported.
  void DropInput();
  // The far end comes back after a hang-up (a device plugged in again): the
  // line stands, with nothing waiting and nothing still to come.
  void Replug();

  void Fail(SerialCall call, Status status = Status::kFailed, int after = 0) {
    failures_.Fail(call, status, after);
  }
  void Heal(SerialCall call) { failures_.Heal(call); }
  int Calls(SerialCall call) const { return failures_.Calls(call); }
  // Calls made to fail, line errors reported and calls that found the line
  // gone, so far.
  int Faults() const { return failures_.Failed() + lineErrorsReported_ + hangUpsReported_; }

  // The handle that the next open gives.
  void OpenAs(platform::DeviceHandle handle) { port_ = handle; }
  platform::DeviceHandle Port() const { return port_; }

  bool IsOpen() const { return open_; }
  const std::string& OpenedName() const { return openedName_; }
  // Calls on a handle that was not the open port.
  int StrayHandles() const { return strayHandles_; }
  std::uint32_t Elapsed() const { return now_ - start_; }
  // Every byte read from the port so far, in order.
  const Bytes& Taken() const { return taken_; }
  const std::vector<Bytes>& Written() const { return written_; }
  // Where things stood when the last write was asked for, failed or not.
  struct WriteMark {
    std::size_t taken = 0;  // bytes read before it
    std::uint32_t elapsed = 0;
    int polls = 0;
  };
  const WriteMark& LastWrite() const { return lastWrite_; }
  const std::vector<std::uint32_t>& Waits() const { return waits_; }
  const std::deque<std::uint8_t>& Waiting() const { return waiting_; }
  // Whether the next poll, made now, finds input.
  bool InputDue() const {
    if (!waiting_.empty()) return true;
    for (const Batch& batch : batches_) {
      if (batch.atMs > Elapsed() + pollCostMs) break;
      if (!batch.bytes.empty()) return true;
    }
    return false;
  }

  // Most bytes one read delivers.
  std::size_t readLimit = SIZE_MAX;
  // 0: a wait lasts until input arrives or its time-out; otherwise at most
  // this long, as on a system whose waits return early.
  std::uint32_t waitLimitMs = 0;
  // How far the clock moves on at every poll, as on a slow machine.
  std::uint32_t pollCostMs = 0;

  std::uint32_t TickMs() override { return now_; }
  void SleepMs(std::uint32_t ms) override { now_ += ms; }
  Status OpenSerialPort(const char* name, platform::DeviceHandle* port) override;
  // The port exists only here: each name is a port of its own, and the
  // system is never asked.
  std::string SerialPortKey(const char* name) override { return name; }
  Status WriteSerial(platform::DeviceHandle port, std::span<const std::uint8_t> bytes) override;
  Status ReadSerial(platform::DeviceHandle port, std::span<std::uint8_t> buffer,
                    std::size_t* count) override;
  Status PollSerial(platform::DeviceHandle port, platform::SerialPortState* state) override;
  Status WaitSerialInput(platform::DeviceHandle port, std::uint32_t timeoutMs) override;
  // A refused close leaves the port open and the handle the caller's.
  Status CloseDevice(platform::DeviceHandle device) override;
  // Moves the port to `lowest`, which the fake takes as free.
  Status MoveDevice(platform::DeviceHandle device, std::uint32_t lowest,
                    platform::DeviceHandle* moved) override;

 private:
  bool IsThePort(platform::DeviceHandle port);
  // Moves every batch that is due into the port.
  void Arrive();

  CallFailures<SerialCall> failures_;
  std::uint32_t start_;
  std::uint32_t now_;
  std::deque<Batch> batches_;
  Answerer answerer_;
  std::uint32_t answerDelayMs_ = 0;
  std::deque<std::uint8_t> waiting_;
  bool lineErrorPending_ = false;
  bool hungUp_ = false;
  bool open_ = false;
  std::string openedName_;
  int strayHandles_ = 0;
  platform::DeviceHandle port_ = kPort;
  int lineErrorsReported_ = 0;
  int hangUpsReported_ = 0;
  Bytes taken_;
  std::vector<Bytes> written_;
  WriteMark lastWrite_;
  std::vector<std::uint32_t> waits_;
};

}  // namespace talven::testing
