// SerialReader's own logic against a port made of a script on a virtual
// clock: the outcomes of an exchange, its deadline, and how it waits.
#include "transport/serial_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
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
  std::uint32_t Run(std::size_t capacity = 512) {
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
  EXPECT_EQ(exchange.Run(), 0u);
  EXPECT_EQ(exchange.received, 0u);
  EXPECT_EQ(port.Written(), (std::vector<Bytes>{{0x02, 0x00, 0x05, 0x00, 0x84, 0x00, 0x00, 0x08}}));
  // One wait for the whole time left, then the last empty poll (after the
  // open's, which found nothing to drop).
  EXPECT_EQ(port.Waits(), (std::vector<std::uint32_t>{1001}));
  EXPECT_EQ(port.Calls(SerialCall::kPoll), 3);
  EXPECT_EQ(port.Elapsed(), 1001u);
}

TEST(SerialExchange, TheDeadlineIsLookedAtOnlyWhenAPollFindsNothing) {
  struct Case {
    std::uint32_t restAt;
    std::uint32_t result;
  };
  // The first two bytes at 500 ms, the rest at `restAt`.
  for (const Case c : {Case{1000, 1}, Case{1001, 1}, Case{1002, 0}}) {
    SCOPED_TRACE(c.restAt);
    ScriptedPort port({{500, {0x04, 0x11}}, {c.restAt, {0x22, 0x90, 0x00}}});
    Exchange exchange(port);
    EXPECT_EQ(exchange.Run(), c.result);
    if (c.result == 1) {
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
    EXPECT_EQ(exchange.Run(), 1u);
    EXPECT_EQ(exchange.Response(), (Bytes{0x90, 0x00}));
  }
  ScriptedPort silent({}, 0xFFFFFF00u);
  Exchange exchange(silent);
  EXPECT_EQ(exchange.Run(), 0u);
  EXPECT_EQ(silent.Elapsed(), 1001u);
}

TEST(SerialExchange, ABatchBeyondTheFrameIsDeliveredWithIt) {
  ScriptedPort port({{5, {0x02, 0x90, 0x00, 0x41, 0x42}}});
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), 1u);
  EXPECT_EQ(exchange.Response(), (Bytes{0x90, 0x00, 0x41, 0x42}));
}

TEST(SerialExchange, ABatchThatTakesTheTotalPast256StaysInThePort) {
  Bytes first(255, 0x33);
  first[0] = 0xFF;
  ScriptedPort port({{5, first}, {20, {0x01, 0x02}}});
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), 0u);
  EXPECT_EQ(exchange.received, 0u);
  EXPECT_EQ(port.Calls(SerialCall::kRead), 1);
  EXPECT_EQ(port.Waiting(), (std::deque<std::uint8_t>{0x01, 0x02}));
}

// After a failed exchange the next command waits until the line has been
// quiet for 20 ms and 500 ms have passed since the failure, and drops what
// came meanwhile; then it is sent and gets its own answer.
TEST(SerialExchange, AfterAFailureALateAnswerIsDroppedBeforeTheNextCommand) {
  ScriptedPort port({{1300, {0x04, 0xAA, 0xBB, 0x90, 0x00}}, {1510, {0x02, 0x62, 0x83}}});
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), 0u);  // fails at 1001 ms
  EXPECT_EQ(exchange.Run(), 1u);
  EXPECT_EQ(exchange.Response(), (Bytes{0x62, 0x83}));
  EXPECT_EQ(port.Written().size(), 2u);
  EXPECT_EQ(port.Taken(), (Bytes{0x04, 0xAA, 0xBB, 0x90, 0x00, 0x02, 0x62, 0x83}));
  // Back in step: a success drops nothing before the next command.
  port.Send({1600, {0x03, 0x01, 0x90, 0x00, 0x02}});
  EXPECT_EQ(exchange.Run(), 1u);
  EXPECT_EQ(exchange.Response(), (Bytes{0x01, 0x90, 0x00, 0x02}));
}

TEST(SerialExchange, ALineThatNeverFallsQuietFailsTheNextCommandUnsent) {
  ScriptedPort port;
  for (std::uint32_t at = 1100; at < 4000; at += 10) port.Send({at, {0x55}});
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), 0u);  // silent until the deadline
  EXPECT_EQ(exchange.Run(), 0u);
  EXPECT_EQ(port.Written().size(), 1u);
  // Given up at the first empty poll 1000 ms after the 500 ms that follow
  // the failure (bytes come every 10 ms).
  EXPECT_GE(port.Elapsed(), 1001u + 500u + 1000u);
  EXPECT_LE(port.Elapsed(), 1001u + 500u + 1000u + 10u);
}

// More bytes than any frame holds, all waiting before the exchange takes one
// (a flood, or answers piled up): failing would leave them all in the port and
// fail every exchange after it in the same way, for good.
TEST(SerialExchange, APortHoldingMoreThanAnyFrameGivesUpTheLongestFrameAndKeepsTheRest) {
  // FF and 00..FE, a frame of 256 bytes, then 00..2B.
  Bytes flood = {0xFF};
  for (int i = 0; i < 255; ++i) flood.push_back(static_cast<std::uint8_t>(i));
  for (int i = 0; i < 44; ++i) flood.push_back(static_cast<std::uint8_t>(i));
  ScriptedPort port({{1, flood}});  // after the open, which drops what waits
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), 1u);
  EXPECT_EQ(exchange.Response(), Bytes(flood.begin() + 1, flood.begin() + 256));
  EXPECT_EQ(port.Calls(SerialCall::kRead), 1);
  EXPECT_EQ(port.Waiting().size(), 44u);
  // The rest starts the next answer: 00 is a frame of its own, and the other
  // 43 bytes come with it.
  EXPECT_EQ(exchange.Run(), 1u);
  EXPECT_EQ(exchange.Response(), Bytes(flood.begin() + 257, flood.end()));
  EXPECT_TRUE(port.Waiting().empty());
}

TEST(SerialExchange, FF255BytesIsTheLongestFrame) {
  Bytes frame(256);
  frame[0] = 0xFF;
  for (std::size_t i = 1; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i);
  ScriptedPort port({{5, Bytes(frame.begin(), frame.begin() + 100)},
                     {10, Bytes(frame.begin() + 100, frame.end())}});
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), 1u);
  EXPECT_EQ(exchange.Response(), Bytes(frame.begin() + 1, frame.end()));
}

TEST(SerialExchange, AShortReadAdvancesByWhatCame) {
  ScriptedPort port({{5, {0x04, 0x11, 0x22, 0x90, 0x00}}});
  port.readLimit = 2;
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), 1u);
  EXPECT_EQ(exchange.Response(), (Bytes{0x11, 0x22, 0x90, 0x00}));
  EXPECT_EQ(port.Calls(SerialCall::kRead), 3);
}

TEST(SerialExchange, ALineErrorOrAFailedPollEndsTheExchangeAtOnce) {
  for (const Status failure : {Status::kHangUp, Status::kFailed}) {
    ScriptedPort port({{5, {0x04, 0x11}}});
    port.Fail(SerialCall::kPoll, failure, 3);  // the open's poll, then two
    Exchange exchange(port);
    EXPECT_EQ(exchange.Run(), 0u);
    EXPECT_EQ(exchange.received, 0u);
    EXPECT_EQ(port.Calls(SerialCall::kPoll), 4);
  }
  // The error comes with the first bytes, on the exchange's second poll.
  ScriptedPort port({{5, {0x04, 0x11}, true}});
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), 0u);
  EXPECT_EQ(exchange.received, 0u);
  EXPECT_EQ(port.Calls(SerialCall::kPoll), 3);
}

TEST(SerialExchange, AnAnswerLargerThanTheCapacityLeavesTheCountUntouched) {
  ScriptedPort port({{5, {0x04, 0x11, 0x22, 0x90, 0x00}}});
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(3), sw::kMissingArgument);
  EXPECT_EQ(exchange.received, 77u);
}

TEST(SerialExchange, AFailedWriteReadsNothing) {
  ScriptedPort port({{5, {0x02, 0x90, 0x00}}});
  port.Fail(SerialCall::kWrite, Status::kHangUp);
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), 0u);
  EXPECT_EQ(exchange.received, 0u);
  EXPECT_EQ(port.Calls(SerialCall::kPoll), 1);  // the open's alone
}

TEST(SerialExchange, MissingArgumentsSendNothing) {
  ScriptedPort port;
  Exchange exchange(port);
  std::array<std::uint8_t, 8> response{};
  std::uint32_t received = 77;
  EXPECT_EQ(exchange.reader.Exchange({}, response, received, 2), sw::kMissingArgument);
  EXPECT_EQ(exchange.reader.Exchange(kApdu, {}, received, 2), sw::kMissingArgument);
  const Bytes tooLong(256, 0x00);
  EXPECT_EQ(exchange.reader.Exchange(tooLong, response, received, 2), sw::kMissingArgument);
  EXPECT_EQ(received, 77u);
  EXPECT_TRUE(port.Written().empty());
}

TEST(SerialReaderDevice, OpenCloseAndTheRawOperations) {
  ScriptedPort port({{1, {0x01, 0x02, 0x03}}});  // after the open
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
  std::uint32_t count = 0;
  EXPECT_EQ(reader.ReadRaw(buffer, count), 0u);  // asks for nothing
  count = 2;
  EXPECT_EQ(reader.ReadRaw({}, count), 0u);
  EXPECT_EQ(reader.WriteRaw({}), 0u);
  platform::SerialPortState state;
  port.SleepMs(1);
  port.PollSerial(kPort, &state);  // the bytes arrive
  EXPECT_EQ(reader.ReadRaw(buffer, count), 1u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2), (Bytes{0x01, 0x02}));

  port.Fail(SerialCall::kClose);
  EXPECT_EQ(reader.Close(), -1);
  EXPECT_EQ(reader.GetHandle(), kPort);
  EXPECT_TRUE(port.IsOpen());
  port.Heal(SerialCall::kClose);
  EXPECT_EQ(reader.Close(), 0);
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

}  // namespace
}  // namespace talven
