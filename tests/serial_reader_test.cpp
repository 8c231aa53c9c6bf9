// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// SerialReader's own logic against a port made of a script on a virtual
// clock: the outcomes of an exchange, its deadline, how it waits, and how a
// line out of step is cleared before the next command on it.
#include "transport/serial_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "talvenreader.h"
#include "tests/support/scripted_serial_port.h"

namespace talven {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::Status;

using testing::SerialCall;
using ScriptedPort = testing::ScriptedSerialPort;
constexpr platform::DeviceHandle kPort = ScriptedPort::kPort;

const Bytes kApdu = {0x00, 0x84, 0x00, 0x00, 0x08};

// An open reader on the scripted port, and one exchange on it.
struct Exchange {
  explicit Exchange(ScriptedPort& port) : override(port) { EXPECT_EQ(reader.Open("COM3"), kPort); }
  FrameResult Run(std::size_t capacity = 512) {
    response.assign(capacity, 0xEE);
    return reader.Exchange(kApdu, response, received, kCardChannel);
  }
  Bytes Response() const { return Bytes(response.begin(), response.begin() + received); }

  platform::ScopedPlatformOverride override;
  SerialReader reader;
  Bytes response;
  std::uint32_t received = 77;
};

TEST(SerialExchange, ASilentReaderIsWaitedForWithoutSpinningUntilThePollAfterTheDeadline) {
  ScriptedPort port;
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), FrameResult::kDeviceFailed);
  EXPECT_EQ(exchange.received, 0u);
  EXPECT_EQ(port.Written(), (std::vector<Bytes>{{0x02, 0x00, 0x05, 0x00, 0x84, 0x00, 0x00, 0x08}}));
  // One wait for the whole time left, then the last empty poll (after the
  // look before the write, which found nothing waiting).
  EXPECT_EQ(port.Waits(), (std::vector<std::uint32_t>{1001}));
  EXPECT_EQ(port.Calls(SerialCall::kPoll), 3);
  EXPECT_EQ(port.Elapsed(), 1001u);
}

TEST(SerialExchange, TheDeadlineIsLookedAtOnlyWhenAPollFindsNothing) {
  struct Case {
    std::uint32_t restAt;
    FrameResult result;
  };
  // The first two bytes at 500 ms, the rest at `restAt`.
  for (const Case c : {Case{1000, FrameResult::kCompleted}, Case{1001, FrameResult::kCompleted},
                       Case{1002, FrameResult::kDeviceFailed}}) {
    SCOPED_TRACE(c.restAt);
    ScriptedPort port({{500, {0x04, 0x11}}, {c.restAt, {0x22, 0x90, 0x00}}});
    Exchange exchange(port);
    EXPECT_EQ(exchange.Run(), c.result);
    if (c.result == FrameResult::kCompleted) {
      EXPECT_EQ(exchange.Response(), (Bytes{0x11, 0x22, 0x90, 0x00}));
    } else {
      EXPECT_EQ(exchange.received, 0u);
      EXPECT_EQ(port.Elapsed(), 1001u);
    }
  }
}

TEST(SerialExchange, TheTickWrappingDoesNotEndAnExchange) {
  ScriptedPort answering({{300, {0x02, 0x90, 0x00}}}, 0xFFFFFF00u);
  {
    Exchange exchange(answering);
    EXPECT_EQ(exchange.Run(), FrameResult::kCompleted);
    EXPECT_EQ(exchange.Response(), (Bytes{0x90, 0x00}));
  }
  ScriptedPort silent({}, 0xFFFFFF00u);
  Exchange exchange(silent);
  EXPECT_EQ(exchange.Run(), FrameResult::kDeviceFailed);
  EXPECT_EQ(silent.Elapsed(), 1001u);
}

// Bytes beyond the frame's end, in the frame's own batch or a later one
// read before the frame was whole: a stale frame glued to this command's own
// would look the same, so it is no answer.
TEST(SerialExchange, BytesBeyondTheFramesEndFailTheExchange) {
  Bytes longest(255, 0x33);
  longest[0] = 0xFF;
  struct Case {
    const char* what;
    std::vector<ScriptedPort::Batch> batches;
  };
  const Case cases[] = {
      {"02 90 00 41 42 in one batch", {{5, {0x02, 0x90, 0x00, 0x41, 0x42}}}},
      {"255 bytes of the longest frame, then 01 02", {{5, longest}, {20, {0x01, 0x02}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPort port(c.batches);
    Exchange exchange(port);
    EXPECT_EQ(exchange.Run(), FrameResult::kDeviceFailed);
    EXPECT_EQ(exchange.received, 0u);
    EXPECT_TRUE(port.Waiting().empty());
    // The line is out of step: the next command waits for the grace and the
    // quiet, then gets its own answer.
    port.AnswerWith([](std::span<const std::uint8_t>) { return Bytes{0x02, 0x62, 0x83}; });
    const std::uint32_t failedAt = port.Elapsed();
    EXPECT_EQ(exchange.Run(), FrameResult::kCompleted);
    EXPECT_EQ(exchange.Response(), (Bytes{0x62, 0x83}));
    EXPECT_GE(port.LastWrite().elapsed, failedAt + SerialReader::kTiming.graceMs);
  }
}

// After a failed exchange the next command waits until the line has been
// quiet for 20 ms and 500 ms have passed since the failure, and drops what
// came meanwhile; then it is sent and gets its own answer.
TEST(SerialExchange, AfterAFailureALateAnswerIsDroppedBeforeTheNextCommand) {
  ScriptedPort port({{1300, {0x04, 0xAA, 0xBB, 0x90, 0x00}}, {1510, {0x02, 0x62, 0x83}}});
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), FrameResult::kDeviceFailed);  // fails at 1001 ms
  EXPECT_EQ(exchange.Run(), FrameResult::kCompleted);
  EXPECT_EQ(exchange.Response(), (Bytes{0x62, 0x83}));
  EXPECT_EQ(port.Written().size(), 2u);
  EXPECT_EQ(port.Taken(), (Bytes{0x04, 0xAA, 0xBB, 0x90, 0x00, 0x02, 0x62, 0x83}));
  // Back in step once that exchange heard nothing more to its deadline: the
  // next command goes at once.
  const std::uint32_t before = port.Elapsed();
  port.Send({before + 100, {0x03, 0x01, 0x90, 0x00}});
  EXPECT_EQ(exchange.Run(), FrameResult::kCompleted);
  EXPECT_EQ(exchange.Response(), (Bytes{0x01, 0x90, 0x00}));
  EXPECT_EQ(port.LastWrite().elapsed, before);
}

TEST(SerialExchange, ALineThatNeverFallsQuietFailsTheNextCommandUnsent) {
  // Bytes every 10 ms; and a byte every millisecond with polls that take one,
  // so that every poll finds input.
  for (const std::uint32_t every : {10u, 1u}) {
    SCOPED_TRACE(every);
    ScriptedPort port;
    port.pollCostMs = every == 1 ? 1 : 0;
    for (std::uint32_t at = 1100; at < 4000; at += every) port.Send({at, {0x55}});
    Exchange exchange(port);
    EXPECT_EQ(exchange.Run(), FrameResult::kDeviceFailed);  // silent until the deadline
    EXPECT_EQ(exchange.Run(), FrameResult::kDeviceFailed);
    EXPECT_EQ(port.Written().size(), 1u);
    // Given up 1000 ms after the 500 ms that follow the failure.
    EXPECT_GE(port.Elapsed(), 1001u + 500u + 1000u);
    EXPECT_LE(port.Elapsed(), 1001u + 500u + 1000u + 10u);
  }
}

// Input that waits before a command goes out is no answer to it, however it
// came (a flood, answers piled up, a stale frame still arriving): it is
// dropped until the line has been quiet, and the command gets its own answer.
TEST(SerialExchange, InputWaitingBeforeACommandIsDroppedUntilTheLineIsQuiet) {
  Bytes flood = {0xFF};
  for (int i = 0; i < 299; ++i) flood.push_back(static_cast<std::uint8_t>(i));
  struct Case {
    const char* what;
    std::vector<ScriptedPort::Batch> batches;
    std::uint32_t lastAt;  // when the last of them arrives
  };
  const Case cases[] = {
      {"300 bytes", {{0, flood}}, 0},
      {"a whole stale frame", {{0, {0x02, 0x61, 0x11}}}, 0},
      {"a stale frame in two parts 15 ms apart", {{0, {0x04, 0x11}}, {15, {0x22, 0x90, 0x00}}}, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPort port(c.batches);
    port.AnswerWith([](std::span<const std::uint8_t>) { return Bytes{0x02, 0x90, 0x00}; });
    Exchange exchange(port);
    std::size_t stale = 0;
    for (const ScriptedPort::Batch& batch : c.batches) stale += batch.bytes.size();
    EXPECT_EQ(exchange.Run(), FrameResult::kCompleted);
    EXPECT_EQ(exchange.Response(), (Bytes{0x90, 0x00}));
    EXPECT_EQ(port.LastWrite().taken, stale);
    EXPECT_GE(port.LastWrite().elapsed, c.lastAt + SerialReader::kTiming.quietMs);
    EXPECT_LT(port.LastWrite().elapsed, SerialReader::kTiming.graceMs) << "waited for a grace";
    // In step again: the next command goes at once.
    const std::uint32_t before = port.Elapsed();
    EXPECT_EQ(exchange.Run(), FrameResult::kCompleted);
    EXPECT_EQ(port.LastWrite().elapsed, before);
  }
}

// A stale frame that comes after the write, in a batch of its own before the
// command's own answer, passes for it (a frame has no sequence number). But
// the own answer then waits in the port at the next command: that one, and
// every later one, gets its own answer.
TEST(SerialExchange, AStaleFrameAfterTheWriteCostsOneExchangeNotEveryLaterOne) {
  ScriptedPort port({{3, {0x02, 0x61, 0x11}}});
  std::uint8_t sw2 = 0;
  port.AnswerWith([&](std::span<const std::uint8_t>) { return Bytes{0x02, 0x90, ++sw2}; }, 10);
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), FrameResult::kCompleted);
  EXPECT_EQ(exchange.Response(), (Bytes{0x61, 0x11}));  // what nothing can tell apart
  port.SleepMs(50);                                     // the own answer comes meanwhile
  for (std::uint8_t own = 2; own <= 4; ++own) {
    SCOPED_TRACE(own);
    EXPECT_EQ(exchange.Run(), FrameResult::kCompleted);
    EXPECT_EQ(exchange.Response(), (Bytes{0x90, own}));
  }
}

// The state is the line's: a reader opened on it after another failed there
// (CT_close + CT_open, the PC/SC driver's reopen) clears it before its first
// command. Another line is not touched.
TEST(SerialExchange, ALineOutOfStepStaysSoForTheNextReaderOpenedOnIt) {
  ScriptedPort port({{1300, {0x04, 0xAA, 0xBB, 0x90, 0x00}}});
  platform::ScopedPlatformOverride override(port);
  std::array<std::uint8_t, 64> response{};
  std::uint32_t received = 0;
  {
    SerialReader failing;
    ASSERT_EQ(failing.Open("COM3"), kPort);
    EXPECT_EQ(failing.Exchange(kApdu, response, received, kCardChannel),
              FrameResult::kDeviceFailed);
    EXPECT_TRUE(failing.Close());
  }
  const std::uint32_t failedAt = port.Elapsed();
  port.AnswerWith([](std::span<const std::uint8_t>) { return Bytes{0x02, 0x62, 0x83}; });
  {
    SerialReader other;
    ASSERT_EQ(other.Open("COM4"), kPort);
    EXPECT_EQ(other.Exchange(kApdu, response, received, kCardChannel), FrameResult::kCompleted);
    EXPECT_EQ(port.LastWrite().elapsed, failedAt) << "another line waited";
    EXPECT_TRUE(other.Close());
  }
  port.DropInput();  // that line's answer
  port.Send({1300, {0x04, 0xAA, 0xBB, 0x90, 0x00}});
  const std::size_t takenBefore = port.Taken().size();
  SerialReader reopened;
  ASSERT_EQ(reopened.Open("COM3"), kPort);
  EXPECT_EQ(reopened.Exchange(kApdu, response, received, kCardChannel), FrameResult::kCompleted);
  EXPECT_EQ(Bytes(response.begin(), response.begin() + received), (Bytes{0x62, 0x83}));
  EXPECT_GE(port.LastWrite().elapsed, 1300u + SerialReader::kTiming.quietMs);
  EXPECT_GE(port.LastWrite().elapsed, failedAt + SerialReader::kTiming.graceMs);
  EXPECT_EQ(port.LastWrite().taken, takenBefore + 5);
  // Back in step, and so for the reader after it.
  EXPECT_TRUE(reopened.Close());
  SerialReader next;
  ASSERT_EQ(next.Open("COM3"), kPort);
  const std::uint32_t before = port.Elapsed();
  EXPECT_EQ(next.Exchange(kApdu, response, received, kCardChannel), FrameResult::kCompleted);
  EXPECT_EQ(port.LastWrite().elapsed, before);
  EXPECT_TRUE(next.Close());
}

// What the PC/SC driver asks of a line under a powered card: one poll, and
// nothing sent.
TEST(SerialReaderDevice, LineIsUpPollsOnceAndSendsNothing) {
  struct Case {
    const char* what;
    std::vector<ScriptedPort::Batch> batches;
    Status pollFailure;  // kOk: none
    bool up;
  };
  const Case cases[] = {
      {"a quiet line", {}, Status::kOk, true},
      {"unasked input", {{0, {0x02, 0x90, 0x00}}}, Status::kOk, true},
      {"a hang-up", {{0, {}, false, true}}, Status::kOk, false},
      {"a failing port", {}, Status::kFailed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPort port(c.batches);
    if (c.pollFailure != Status::kOk) port.Fail(SerialCall::kPoll, c.pollFailure);
    Exchange exchange(port);
    EXPECT_EQ(exchange.reader.LineIsUp(), c.up);
    EXPECT_EQ(port.Calls(SerialCall::kPoll), 1);
    EXPECT_TRUE(port.Written().empty());
    EXPECT_EQ(port.Elapsed(), 0u);
  }
}

TEST(SerialExchange, FF255BytesIsTheLongestFrame) {
  Bytes frame(256);
  frame[0] = 0xFF;
  for (std::size_t i = 1; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i);
  ScriptedPort port({{5, Bytes(frame.begin(), frame.begin() + 100)},
                     {10, Bytes(frame.begin() + 100, frame.end())}});
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), FrameResult::kCompleted);
  EXPECT_EQ(exchange.Response(), Bytes(frame.begin() + 1, frame.end()));
}

TEST(SerialExchange, AShortReadAdvancesByWhatCame) {
  ScriptedPort port({{5, {0x04, 0x11, 0x22, 0x90, 0x00}}});
  port.readLimit = 2;
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), FrameResult::kCompleted);
  EXPECT_EQ(exchange.Response(), (Bytes{0x11, 0x22, 0x90, 0x00}));
  EXPECT_EQ(port.Calls(SerialCall::kRead), 3);
}

TEST(SerialExchange, ALineErrorOrAFailedPollEndsTheExchangeAtOnce) {
  for (const Status failure : {Status::kHangUp, Status::kFailed}) {
    ScriptedPort port({{5, {0x04, 0x11}}});
    port.Fail(SerialCall::kPoll, failure, 3);  // the look before the write, then two
    Exchange exchange(port);
    EXPECT_EQ(exchange.Run(), FrameResult::kDeviceFailed);
    EXPECT_EQ(exchange.received, 0u);
    EXPECT_EQ(port.Calls(SerialCall::kPoll), 4);
  }
  // The error comes with the first bytes, on the exchange's second poll.
  ScriptedPort port({{5, {0x04, 0x11}, true}});
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), FrameResult::kDeviceFailed);
  EXPECT_EQ(exchange.received, 0u);
  EXPECT_EQ(port.Calls(SerialCall::kPoll), 3);
}

TEST(SerialExchange, AnAnswerLargerThanTheCapacityLeavesTheCountUntouched) {
  ScriptedPort port({{5, {0x04, 0x11, 0x22, 0x90, 0x00}}});
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(3), FrameResult::kAnswerTooLong);
  EXPECT_EQ(exchange.received, 77u);
}

TEST(SerialExchange, AFailedWriteReadsNothing) {
  ScriptedPort port({{5, {0x02, 0x90, 0x00}}});
  port.Fail(SerialCall::kWrite, Status::kHangUp);
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), FrameResult::kDeviceFailed);
  EXPECT_EQ(exchange.received, 0u);
  EXPECT_EQ(port.Calls(SerialCall::kPoll), 1);  // the look before the write alone
}

TEST(SerialExchange, MissingArgumentsSendNothing) {
  ScriptedPort port;
  Exchange exchange(port);
  std::array<std::uint8_t, 8> response{};
  std::uint32_t received = 77;
  EXPECT_EQ(exchange.reader.Exchange({}, response, received, 2), FrameResult::kInvalidArguments);
  EXPECT_EQ(exchange.reader.Exchange(kApdu, {}, received, 2), FrameResult::kInvalidArguments);
  const Bytes tooLong(256, 0x00);
  EXPECT_EQ(exchange.reader.Exchange(tooLong, response, received, 2),
            FrameResult::kInvalidArguments);
  EXPECT_EQ(received, 77u);
  EXPECT_TRUE(port.Written().empty());
}

TEST(SerialReaderDevice, OpenCloseAndTheRawOperations) {
  ScriptedPort port({{1, {0x01, 0x02, 0x03}}});
  platform::ScopedPlatformOverride override(port);
  SerialReader reader;
  EXPECT_EQ(reader.Open(nullptr), 0u);
  port.Fail(SerialCall::kOpen, Status::kBusy);
  EXPECT_EQ(reader.Open("COM3"), 0u);
  EXPECT_EQ(reader.GetHandle(), 0u);
  port.Heal(SerialCall::kOpen);
  EXPECT_EQ(reader.Open("COM3"), kPort);
  EXPECT_EQ(reader.GetHandle(), kPort);

  std::array<std::uint8_t, 8> buffer{};
  std::uint32_t count = 99;                 // never read: the buffer's size is what a read asks for
  EXPECT_FALSE(reader.ReadRaw({}, count));  // asks for nothing
  EXPECT_EQ(count, 99u);
  EXPECT_FALSE(reader.WriteRaw({}));
  platform::SerialPortState state;
  port.SleepMs(1);
  port.PollSerial(kPort, &state);  // the bytes arrive
  EXPECT_TRUE(reader.ReadRaw(std::span(buffer).first(2), count));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2), (Bytes{0x01, 0x02}));

  port.Fail(SerialCall::kClose);
  EXPECT_FALSE(reader.Close());
  EXPECT_EQ(reader.GetHandle(), kPort);
  EXPECT_TRUE(port.IsOpen());
  port.Heal(SerialCall::kClose);
  EXPECT_TRUE(reader.Close());
  EXPECT_FALSE(port.IsOpen());
}

TEST(SerialReaderDevice, StatusOfASerialNameNeverOpensThePort) {
  ScriptedPort port;
  platform::ScopedPlatformOverride override(port);
  std::int32_t status = 0;
  EXPECT_EQ(GetReaderStatus("COM3", &status), 0);
  EXPECT_EQ(status, 500);
  EXPECT_EQ(port.Calls(SerialCall::kOpen), 0);
}

// A card that answers each command after `delayMs` with its own number: the
// data byte says which command an answer belongs to.
void AnswerNumbered(ScriptedPort& port, std::uint32_t delayMs, std::uint8_t& commands) {
  port.AnswerWith(
      [&commands](std::span<const std::uint8_t>) {
        return Bytes{0x03, ++commands, 0x90, 0x00};
      },
      delayMs);
}

// Back-to-back calls after one answer that comes far too late: the late
// frame lands in the suspect exchange beside that command's own answer and
// fails it; no call ever gets another command's answer, and the line heals
// without a pause.
TEST(SerialResync, ALateAnswerNeverShiftsTheAnswersOfLaterCommands) {
  for (const std::uint32_t lateAt : {1100u, 1620u, 2300u}) {
    SCOPED_TRACE(lateAt);
    ScriptedPort port({{lateAt, {0x03, 0xEE, 0x90, 0x00}}});
    Exchange exchange(port);
    EXPECT_EQ(exchange.Run(), FrameResult::kDeviceFailed);
    std::uint8_t commands = 1;  // the first one got no answer in time
    AnswerNumbered(port, 200, commands);
    int failures = 0;
    for (int call = 2; call <= 10; ++call) {
      const std::uint8_t own = static_cast<std::uint8_t>(commands + 1);
      if (exchange.Run() != FrameResult::kCompleted) {
        ++failures;
        continue;
      }
      EXPECT_EQ(exchange.Response(), (Bytes{own, 0x90, 0x00})) << "call " << call;
    }
    EXPECT_LE(failures, 1);
    // In step at the end: the next command takes only the card's time.
    const std::uint32_t before = port.Elapsed();
    EXPECT_EQ(exchange.Run(), FrameResult::kCompleted);
    EXPECT_EQ(port.Elapsed() - before, 200u);
  }
}

// Every failed exchange puts the line out of step, whatever its cause, and the
// exchange after it listens to its deadline before it hands its frame over:
// a stray byte behind an answer, an answer too short to hold a status word,
// the command frame coming back.
TEST(SerialResync, EveryFailurePutsTheLineOutOfStep) {
  struct Case {
    const char* what;
    std::vector<ScriptedPort::Batch> batches;
  };
  const Case cases[] = {
      {"a frame shorter than a status word", {{5, {0x01, 0x90}}}},
      {"a stray 00 byte", {{5, {0x00}}}},
      {"the command frame echoed byte by byte",
       {{1, {0x02}}, {2, {0x00}}, {3, {0x05}}, {4, {0x00, 0x84, 0x00, 0x00, 0x08}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPort port(c.batches);
    Exchange exchange(port);
    EXPECT_EQ(exchange.Run(), FrameResult::kDeviceFailed);
    EXPECT_EQ(exchange.received, 0u);
    // Whatever the card answers in the meantime is dropped, and the next
    // command takes its own answer (50 ms after the write) only after a
    // whole answer time of quiet behind it.
    std::uint8_t commands = 0;
    port.Send({port.Elapsed() + 10, {0x03, 0xEE, 0x90, 0x00}});
    AnswerNumbered(port, 50, commands);
    EXPECT_EQ(exchange.Run(), FrameResult::kCompleted);
    EXPECT_EQ(exchange.Response(), (Bytes{0x01, 0x90, 0x00}));
    EXPECT_EQ(port.Elapsed() - port.LastWrite().elapsed, 50 + SerialReader::kDeadlineMs);
  }
}

// On a suspect line, a second frame in the window fails the exchange, which
// takes neither; a frame alone with quiet to the deadline is the answer.
TEST(SerialResync, ASuspectExchangeFailsOnASecondFrameInItsWindow) {
  ScriptedPort port;
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), FrameResult::kDeviceFailed);  // silent: fails at 1001 ms
  std::uint8_t commands = 0;
  AnswerNumbered(port, 100, commands);
  port.Send({1900, {0x03, 0xEE, 0x90, 0x00}});  // a stale frame 400 ms after the next write
  EXPECT_EQ(exchange.Run(), FrameResult::kDeviceFailed);
  EXPECT_EQ(exchange.Run(), FrameResult::kCompleted);
  EXPECT_EQ(exchange.Response(), (Bytes{0x02, 0x90, 0x00}));
}

// A call whose answers keep calling for GET RESPONSE (the command and 32 GET
// RESPONSEs, each answered 10 ms after its write). In step, each exchange
// takes the card's time alone. After a fault the whole call is suspect: the
// failed call's late answer may still come while any of its exchanges is in
// flight, so each one waits for quiet and listens behind its answer. And when
// that late answer comes in the middle of the chain, the call fails instead
// of taking it.
TEST(SerialResync, AGetResponseChainAfterAFaultListensBehindEveryAnswer) {
  constexpr std::uint32_t kCard = 10;
  constexpr std::uint32_t kQuiet = SerialReader::kTiming.quietMs;
  constexpr std::uint32_t kWindow = SerialReader::kTiming.suspectWindowMs;
  struct Case {
    const char* what;
    bool fault;
    std::uint32_t lateAt;  // when the failed call's answer comes; 0: never
    bool answered;
    std::size_t writes;     // of the call
    std::uint32_t elapsed;  // from the call to its return
  };
  const Case cases[] = {
      {"in step", false, 0, true, 33, 33 * kCard},
      {"after a fault", true, 0, true, 33,
       SerialReader::kTiming.graceMs + kCard + kWindow + 32 * (kQuiet + kCard + kWindow)},
      // The failed call's answer comes behind the first GET RESPONSE's own,
      // and fails the call as it comes (the call starts at 1001 ms).
      {"a late answer in the chain", true, 3000, false, 2, 3000 - 1001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPort port;
    if (c.lateAt != 0) port.Send({c.lateAt, {0x03, 0xEE, 0x90, 0x00}});
    Exchange exchange(port);
    if (c.fault) {
      EXPECT_EQ(exchange.Run(), FrameResult::kDeviceFailed);  // silent: fails at 1001 ms
    }
    const std::uint32_t before = port.Elapsed();
    const std::size_t written = port.Written().size();
    port.AnswerWith([](std::span<const std::uint8_t>) { return Bytes{0x02, 0x61, 0x08}; }, kCard);
    std::array<std::uint8_t, 255> response{};
    std::uint8_t length = response.size();
    const Answer answer =
        exchange.reader.Transmit(static_cast<std::uint32_t>(kApdu.size()), kApdu.data(), &length,
                                 response.data(), kCardChannel);
    EXPECT_EQ(answer.IsFault(), !c.answered);
    if (c.answered) {
      EXPECT_EQ(answer.GetStatusWord(), 0x6108u);
    }
    EXPECT_EQ(port.Written().size() - written, c.writes);
    EXPECT_EQ(port.Elapsed() - before, c.elapsed);
  }
}

// One reader per line in the process: a second open of a name that is open
// is refused before the port is touched, and the name opens again once the
// first reader has closed.
TEST(SerialResync, ALineHasOneReaderInTheProcess) {
  ScriptedPort port;
  platform::ScopedPlatformOverride override(port);
  SerialReader first;
  SerialReader second;
  ASSERT_EQ(first.Open("COM3"), kPort);
  EXPECT_EQ(second.Open("COM3"), 0u);
  EXPECT_EQ(port.Calls(SerialCall::kOpen), 1);
  EXPECT_TRUE(first.Close());
  EXPECT_EQ(second.Open("COM3"), kPort);
  EXPECT_TRUE(second.Close());
}

}  // namespace
}  // namespace talven
