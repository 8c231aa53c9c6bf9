// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The serial reader's Exchange, directly and under Transmit, fed an arbitrary
// byte stream cut into arbitrary batches at arbitrary times, with line errors,
// a hang-up, failing calls, reads that come short and waits that end early, on
// a virtual clock. Every direct exchange is checked against the bytes it took
// from the port: a success delivers exactly them after the length byte, and
// they are one whole frame; a failure has a cause (a fault, the deadline,
// bytes beyond the frame's end, a frame shorter than a status word, the
// command's head coming back, a line that never fell quiet, input dropped
// before a GET RESPONSE that a suspect 61 xx asked for); input is dropped
// before the write only after a failure, a bare 61 xx or the open, or when
// input waited at the look before it; and every exchange ends after a bounded
// number of polls.
//
// Input: start tick (4 bytes), read limit, wait limit, poll cost (1 byte
// each), batch count (1 byte, mod 24) and per batch a 16-bit gap after the
// previous one (mod 1500 ms), a flags byte (bit 0: line error; all of bits
// 0-3: hang-up) and a size byte with that many bytes. Then one byte per
// failing call (write, read, poll, wait: 0 or bit 7 clear for none, else
// bits 0-3 the successes before it, bits 4-6 the status). Then an operation
// count (1 byte, mod 4, plus 1), per operation a byte (bit 0: a direct
// Exchange with a 16-bit command size mod 300, the command, a 16-bit capacity
// mod 600, a 32-bit received value and a channel byte; otherwise a
// TransmitCall).
#include <array>

#include "fuzz/fuzz_support.h"
#include "tests/support/no_system_platform.h"
#include "tests/support/scripted_serial_port.h"
#include "transport/serial_reader.h"

namespace talven::fuzz {
namespace {

using platform::Status;
using testing::ScriptedSerialPort;
using testing::SerialCall;

constexpr std::uint32_t kDeadlineMs = 1000;
constexpr std::size_t kMaxFrame = 1 + kMaxFramePayload;
// Polls that find bytes each take at least one, and the empty ones each let
// at least a millisecond pass, up to the deadline and, on a suspect line, as
// long again behind the frame: beyond this an exchange spins.
constexpr int kMaxPolls = kMaxFrame + 2 * kDeadlineMs + 3;

// The empty polls of dropping input before a write, at most.
constexpr int kDropPolls = SerialReader::kTiming.graceMs + SerialReader::kTiming.maxDiscardMs +
                           SerialReader::kTiming.quietMs + 3;

constexpr std::array<Status, 8> kStatuses = {
    Status::kFailed,   Status::kHangUp,       Status::kTimedOut, Status::kLineError,
    Status::kNoMemory, Status::kAccessDenied, Status::kBusy,     Status::kNotFound};

// `mayDrop`: the reader may be out of step (just opened, or its last
// exchange failed), so it may drop input before it writes.
void DirectExchange(Input& input, SerialReader& reader, ScriptedSerialPort& port, bool& mayDrop) {
  const Bytes command = input.Take(input.U16() % 300);
  const std::size_t capacity = input.U16() % 600;
  const std::uint32_t receivedBefore = input.U32();
  const int channel = input.U8();

  GuardedBuffer response(capacity);
  std::uint32_t received = receivedBefore;
  const std::vector<std::uint8_t> commandCopy(command);
  const std::size_t takenBefore = port.Taken().size();
  const std::size_t writtenBefore = port.Written().size();
  const int writeCallsBefore = port.Calls(SerialCall::kWrite);
  const int faultsBefore = port.Faults();
  const int pollsBefore = port.Calls(SerialCall::kPoll);
  const std::uint32_t start = port.Elapsed();
  const bool inputWaiting = port.InputDue();

  const FrameResult result = reader.Exchange(commandCopy, response.Span(), received, channel);

  // What was dropped before the write, and what the answer took after it.
  const bool writeAsked = port.Calls(SerialCall::kWrite) != writeCallsBefore;
  const std::size_t answerFrom = writeAsked ? port.LastWrite().taken : port.Taken().size();
  const int answerPolls = writeAsked ? port.LastWrite().polls : port.Calls(SerialCall::kPoll);
  const std::uint32_t answerStart = writeAsked ? port.LastWrite().elapsed : port.Elapsed();
  const auto at = [&](std::size_t index) {
    return port.Taken().begin() + static_cast<std::ptrdiff_t>(index);
  };
  const Bytes dropped(at(takenBefore), at(answerFrom));
  const Bytes taken(at(answerFrom), port.Taken().end());
  const bool fault = port.Faults() != faultsBefore;
  FUZZ_CHECK(response.GuardsIntact());
  FUZZ_CHECK(commandCopy == command);
  FUZZ_CHECK(dropped.empty() || mayDrop || inputWaiting);
  // Dropping ends: each poll takes a byte or lets a millisecond pass.
  FUZZ_CHECK(answerPolls - pollsBefore <= static_cast<int>(dropped.size()) + kDropPolls);
  FUZZ_CHECK(port.Calls(SerialCall::kPoll) - answerPolls <= kMaxPolls);

  if (command.empty() || command.size() > kMaxFramePayload || capacity == 0) {
    FUZZ_CHECK(result == FrameResult::kInvalidArguments && received == receivedBefore);
    FUZZ_CHECK(port.Written().size() == writtenBefore && dropped.empty() && taken.empty());
    return;
  }
  // After a bare 61 xx the line may stay out of step for the GET RESPONSE.
  mayDrop =
      result == FrameResult::kDeviceFailed ||
      (result == FrameResult::kCompleted && received == 2 && response.First(received)[0] == 0x61);
  if (port.Written().size() == writtenBefore) {
    // The write failed, the line never fell quiet, or input came before the
    // GET RESPONSE of a suspect 61 xx: nothing was sent.
    FUZZ_CHECK(result == FrameResult::kDeviceFailed && received == 0 && taken.empty());
    FUZZ_CHECK(fault ||
               (!writeAsked && (port.Elapsed() - start >= SerialReader::kTiming.maxDiscardMs ||
                                !dropped.empty())));
    return;
  }
  Bytes frame = {static_cast<std::uint8_t>(channel), 0x00,
                 static_cast<std::uint8_t>(command.size())};
  frame.insert(frame.end(), command.begin(), command.end());
  FUZZ_CHECK(port.Written().size() == writtenBefore + 1 && port.Written().back() == frame);

  switch (result) {
    case FrameResult::kCompleted:
      // One whole frame, nothing beyond it.
      FUZZ_CHECK(!taken.empty() && taken.size() <= kMaxFrame && taken[0] + 1u == taken.size());
      FUZZ_CHECK(received == taken.size() - 1);
      FUZZ_CHECK(std::equal(taken.begin() + 1, taken.end(), response.First(received).begin()));
      break;
    case FrameResult::kAnswerTooLong:
      // A whole frame that the capacity cannot take.
      FUZZ_CHECK(!taken.empty() && taken.size() <= kMaxFrame && taken[0] + 1u == taken.size());
      FUZZ_CHECK(taken.size() - 1 > capacity && received == receivedBefore);
      FUZZ_CHECK(response.Untouched());
      break;
    case FrameResult::kDeviceFailed: {
      FUZZ_CHECK(received == 0 && response.Untouched());
      const bool deadline = port.Elapsed() - answerStart > kDeadlineMs;
      // Bytes beyond the end of the frame that the length byte announces.
      const bool surplus = !taken.empty() && taken.size() > taken[0] + 1u;
      // A whole frame that is no answer: less than a status word, or the
      // head of the frame just written.
      const bool noAnswer =
          !taken.empty() && taken.size() == taken[0] + 1u &&
          (taken[0] < 2 ||
           (taken.size() <= frame.size() && std::equal(taken.begin(), taken.end(), frame.begin())));
      FUZZ_CHECK(fault || deadline || surplus || noAnswer);
      break;
    }
    default:
      FUZZ_CHECK(false);
  }
}

void Run(Input& input) {
  testing::NoSystemPlatform system;
  const std::uint32_t startTick = input.U32();
  ScriptedSerialPort port({}, startTick, system);
  const platform::ScopedPlatformOverride override(port);
  if (const std::uint8_t limit = input.U8(); limit != 0) port.readLimit = limit;
  port.waitLimitMs = input.U8();
  port.pollCostMs = input.U8() % 4;

  std::uint32_t at = 0;
  for (int batches = input.U8() % 24; batches > 0; --batches) {
    at += input.U16() % 1500;
    const std::uint8_t flags = input.U8();
    ScriptedSerialPort::Batch batch;
    batch.atMs = at;
    batch.lineError = (flags & 0x01) != 0;
    batch.hangUp = (flags & 0x0F) == 0x0F;
    batch.bytes = input.Take(input.U8());
    port.Send(std::move(batch));
  }
  for (const SerialCall call :
       {SerialCall::kWrite, SerialCall::kRead, SerialCall::kPoll, SerialCall::kWait}) {
    if (const std::uint8_t failure = input.U8(); (failure & 0x80) != 0) {
      port.Fail(call, kStatuses[(failure >> 4) & 0x07], failure & 0x0F);
    }
  }

  SerialReader reader;
  FUZZ_CHECK(reader.Open("COM1") == ScriptedSerialPort::kPort);
  bool mayDrop = true;
  for (int operations = input.U8() % 4 + 1; operations > 0; --operations) {
    if (input.Bit()) {
      DirectExchange(input, reader, port, mayDrop);
    } else {
      mayDrop = true;
      const int pollsBefore = port.Calls(SerialCall::kPoll);
      TransmitCall::From(input).Make(reader);
      // A GET RESPONSE chain is as long as 33 exchanges, each of which may
      // drop input before it writes (after a suspect 61 xx).
      FUZZ_CHECK(port.Calls(SerialCall::kPoll) - pollsBefore <=
                 33 * (kMaxPolls + kDropPolls) + static_cast<int>(port.Taken().size()));
    }
  }

  FUZZ_CHECK(reader.Close());
  FUZZ_CHECK(!port.IsOpen() && port.StrayHandles() == 0);
  FUZZ_CHECK(system.Reached() == 0);
}

}  // namespace
}  // namespace talven::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talven::fuzz::Input input(data, size);
  talven::fuzz::Run(input);
  return 0;
}
