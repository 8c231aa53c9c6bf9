// SerialReader's own logic against a port made of a script on a virtual
// clock: the outcomes of an exchange, its deadline, and how it waits.
#include "transport/serial_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>

#include "talvenreader.h"
#include "tests/support/forwarding_platform.h"

namespace talven {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::Status;

constexpr platform::DeviceHandle kPort = 0x42;

// A serial port whose far end sends each batch at a given time. Waiting moves
// the clock on to the next batch or the end of the wait, whichever is first.
class ScriptedPort : public testing::ForwardingPlatform {
 public:
  struct Batch {
    std::uint32_t atMs;  // after the start of the clock
    Bytes bytes;
  };

  explicit ScriptedPort(std::vector<Batch> batches = {}, std::uint32_t startTick = 1000)
      : start_(startTick), now_(startTick), batches_(batches.begin(), batches.end()) {}

  std::uint32_t TickMs() override { return now_; }
  void SleepMs(std::uint32_t ms) override { now_ += ms; }

  Status OpenSerialPort(const char*, platform::DeviceHandle* port) override {
    ++opens;
    if (openStatus != Status::kOk) return openStatus;
    *port = kPort;
    return Status::kOk;
  }
  Status CloseDevice(platform::DeviceHandle) override { return closeStatus; }
  Status WriteSerial(platform::DeviceHandle, std::span<const std::uint8_t> bytes) override {
    if (writeStatus != Status::kOk) return writeStatus;
    written.emplace_back(bytes.begin(), bytes.end());
    return Status::kOk;
  }
  Status PollSerial(platform::DeviceHandle, platform::SerialPortState* state) override {
    ++polls;
    if (polls == failingPoll) return pollFailure;
    Arrive();
    state->line_error = polls == lineErrorPoll;
    state->bytes_waiting = static_cast<std::uint32_t>(waiting.size());
    return Status::kOk;
  }
  Status ReadSerial(platform::DeviceHandle, std::span<std::uint8_t> buffer,
                    std::size_t* count) override {
    ++reads;
    const std::size_t n = std::min({buffer.size(), waiting.size(), readLimit});
    std::copy_n(waiting.begin(), n, buffer.begin());
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(n));
    *count = n;
    return Status::kOk;
  }
  Status WaitSerialInput(platform::DeviceHandle, std::uint32_t timeoutMs) override {
    waits.push_back(timeoutMs);
    std::uint32_t until = now_ + timeoutMs;
    if (!batches_.empty() && batches_.front().atMs + start_ - now_ < timeoutMs) {
      until = batches_.front().atMs + start_;
    }
    now_ = until;
    return Status::kOk;
  }

  std::uint32_t Elapsed() const { return now_ - start_; }

  Status openStatus = Status::kOk;
  Status closeStatus = Status::kOk;
  Status writeStatus = Status::kOk;
  Status pollFailure = Status::kFailed;
  int failingPoll = 0;    // 1-based; 0: none
  int lineErrorPoll = 0;  // 1-based; 0: none
  std::size_t readLimit = SIZE_MAX;
  int opens = 0, polls = 0, reads = 0;
  std::vector<Bytes> written;
  std::vector<std::uint32_t> waits;
  std::deque<std::uint8_t> waiting;  // arrived, not yet read

 private:
  void Arrive() {
    while (!batches_.empty() && now_ - start_ >= batches_.front().atMs) {
      waiting.insert(waiting.end(), batches_.front().bytes.begin(), batches_.front().bytes.end());
      batches_.pop_front();
    }
  }

  std::uint32_t start_;
  std::uint32_t now_;
  std::deque<Batch> batches_;
};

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
  EXPECT_EQ(port.written, (std::vector<Bytes>{{0x02, 0x00, 0x05, 0x00, 0x84, 0x00, 0x00, 0x08}}));
  // One wait for the whole time left, then the last empty poll.
  EXPECT_EQ(port.waits, (std::vector<std::uint32_t>{1001}));
  EXPECT_EQ(port.polls, 2);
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
  EXPECT_EQ(port.reads, 1);
  EXPECT_EQ(port.waiting, (std::deque<std::uint8_t>{0x01, 0x02}));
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
  EXPECT_EQ(port.reads, 3);
}

TEST(SerialExchange, ALineErrorOrAFailedPollEndsTheExchangeAtOnce) {
  for (const Status failure : {Status::kHangUp, Status::kFailed}) {
    ScriptedPort port({{5, {0x04, 0x11}}});
    port.failingPoll = 3;
    port.pollFailure = failure;
    Exchange exchange(port);
    EXPECT_EQ(exchange.Run(), 0u);
    EXPECT_EQ(exchange.received, 0u);
    EXPECT_EQ(port.polls, 3);
  }
  ScriptedPort port({{5, {0x04, 0x11}}});
  port.lineErrorPoll = 2;
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), 0u);
  EXPECT_EQ(exchange.received, 0u);
  EXPECT_EQ(port.polls, 2);
}

TEST(SerialExchange, AnAnswerLargerThanTheCapacityLeavesTheCountUntouched) {
  ScriptedPort port({{5, {0x04, 0x11, 0x22, 0x90, 0x00}}});
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(3), sw::kMissingArgument);
  EXPECT_EQ(exchange.received, 77u);
}

TEST(SerialExchange, AFailedWriteReadsNothing) {
  ScriptedPort port({{5, {0x02, 0x90, 0x00}}});
  port.writeStatus = Status::kHangUp;
  Exchange exchange(port);
  EXPECT_EQ(exchange.Run(), 0u);
  EXPECT_EQ(exchange.received, 0u);
  EXPECT_EQ(port.polls, 0);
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
  EXPECT_TRUE(port.written.empty());
}

TEST(SerialReaderDevice, OpenCloseAndTheRawOperations) {
  ScriptedPort port({{0, {0x01, 0x02, 0x03}}});
  platform::ScopedPlatformOverride override(port);
  SerialReader reader;
  EXPECT_EQ(reader.Open(nullptr), 0u);
  port.openStatus = Status::kBusy;
  EXPECT_EQ(reader.Open("COM3"), 0u);
  EXPECT_EQ(reader.GetHandle(), 0u);
  port.openStatus = Status::kOk;
  EXPECT_EQ(reader.Open("COM3"), kPort);
  EXPECT_EQ(reader.GetHandle(), kPort);

  std::array<std::uint8_t, 8> buffer{};
  std::uint32_t count = 0;
  EXPECT_EQ(reader.ReadRaw(buffer, count), 0u);  // asks for nothing
  count = 2;
  EXPECT_EQ(reader.ReadRaw({}, count), 0u);
  EXPECT_EQ(reader.WriteRaw({}), 0u);
  platform::SerialPortState state;
  port.PollSerial(kPort, &state);  // the bytes arrive
  EXPECT_EQ(reader.ReadRaw(buffer, count), 1u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2), (Bytes{0x01, 0x02}));

  port.closeStatus = Status::kFailed;
  EXPECT_EQ(reader.Close(), -1);
  EXPECT_EQ(reader.GetHandle(), kPort);
  port.closeStatus = Status::kOk;
  EXPECT_EQ(reader.Close(), 0);
}

TEST(SerialReaderDevice, StatusOfASerialNameNeverOpensThePort) {
  ScriptedPort port;
  platform::ScopedPlatformOverride override(port);
  std::int32_t status = 0;
  EXPECT_EQ(GetReaderStatus("COM3", &status), 0);
  EXPECT_EQ(status, 500);
  EXPECT_EQ(port.opens, 0);
}

}  // namespace
}  // namespace talven
