// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The serial reader end to end: through the exported entry points, over a
// real serial port whose far end is the simulated reader. The same cases run
// natively over pseudo-terminals and, in the Windows build, under Wine
// through COM ports (serial_line.h says where the lines come from).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ostream>
#include <thread>

#include "sim/simulated_card_reader.h"
#include "talvenreader.h"
#include "tests/serial/serial_line.h"
#include "tests/serial/test_line_script.h"

namespace talven::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// What ICC_tsi_api gave back.
struct Answer {
  std::uint32_t status = 0;
  Bytes data;
  bool operator==(const Answer&) const = default;
};

void PrintTo(const Answer& answer, std::ostream* out) {
  *out << std::hex << "status " << answer.status << ", data [";
  for (std::uint8_t byte : answer.data) *out << ' ' << static_cast<int>(byte);
  *out << " ]";
}

Answer Send(ReaderHandle reader, const Bytes& apdu) {
  std::array<std::uint8_t, 255> buffer{};
  std::uint8_t length = buffer.size();
  const std::uint32_t status = ICC_tsi_api(reader, static_cast<std::uint32_t>(apdu.size()),
                                           apdu.data(), &length, buffer.data());
  return {status, Bytes(buffer.begin(), buffer.begin() + length)};
}

Answer ResetCard(ReaderHandle reader) {
  std::array<std::uint8_t, 64> atr{};
  std::uint8_t length = atr.size();
  const std::uint32_t status = ICC_reset(reader, &length, atr.data());
  return {status, Bytes(atr.begin(), atr.begin() + length)};
}

Bytes CountingUp(std::size_t count) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

Bytes Concat(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// ECHO: the card answers the data back, so that an answer names its command.
Bytes Echo(const Bytes& data) {
  return Concat({0x80, 0xEE, 0x00, 0x00, static_cast<std::uint8_t>(data.size())}, data);
}

// What a call may give back for an ECHO of `data` on a line whose answers are
// bent: its own answer, or a failure; never any other command's answer.
// True when it was its own answer.
bool OwnAnswerOrFailure(const Answer& got, const Bytes& data) {
  if (got.status == 0xFFFF && got.data.empty()) return false;
  EXPECT_EQ(got, (Answer{0x9000, data})) << "another command's answer";
  return true;
}

// The reader opened on a fresh line, closed again at the end of the test.
class SerialLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    line_ = MakeSerialLine();
    ASSERT_NE(line_, nullptr) << "no serial line to test on";
  }
  void TearDown() override {
    if (reader_ != 0) {
      EXPECT_EQ(CT_close(reader_), 0);
    }
  }
  const char* Name() const { return line_->PortName().c_str(); }
  ReaderHandle Open() {
    reader_ = CT_open(Name());
    return reader_;
  }

  std::unique_ptr<SerialLine> line_;
  ReaderHandle reader_ = 0;
};

TEST_F(SerialLineTest, FramesCrossTheLineByteExactBothWays) {
  ASSERT_NE(Open(), 0u);
  EXPECT_EQ(ResetCard(reader_), (Answer{0x9000, sim::CardOptions{}.atr}));
  // From here on the far end answers each frame with the frame itself.
  EXPECT_EQ(Send(reader_, LineApdu(kEchoFrames)), (Answer{0x9000, {}}));
  EXPECT_EQ(CT_reset(reader_), 0x9000u);
  EXPECT_EQ(ResetCard(reader_), (Answer{0x9000, {0x01, 0x00, 0x02, 0x20, 0x00}}));
  EXPECT_EQ(Send(reader_, {0x00, 0x84, 0x00, 0x00, 0x08}),
            (Answer{0x9000, {0x02, 0x00, 0x05, 0x00, 0x84, 0x00, 0x00, 0x08}}));
  // Bytes that a terminal in cooked mode would change or swallow.
  const Bytes control = {0x00, 0x0A, 0x0D, 0x11, 0x13, 0x03, 0x04, 0x1A, 0x7F, 0x80, 0xFF};
  const Bytes echo =
      Concat({0x80, 0xEE, 0x00, 0x00, static_cast<std::uint8_t>(control.size())}, control);
  EXPECT_EQ(Send(reader_, echo),
            (Answer{0x9000, Concat({0x02, 0x00, static_cast<std::uint8_t>(echo.size())}, echo)}));
}

// An answer is exactly the frame its length byte announces: bytes beyond it
// in the same batch fail the exchange (a stale frame glued to the own one
// would look the same), and the next command gets its own answer.
TEST_F(SerialLineTest, AnAnswerEndsWhereItsLengthByteSaysAndBytesBeyondItFailTheExchange) {
  struct Case {
    const char* what;
    Bytes apdu;
    Answer expected;
  };
  const Bytes eightBytes = {1, 2, 3, 4, 5, 6, 7, 8};
  const Case cases[] = {
      {"02 90 00", LineApdu(kVerbatim, 0, 0, {0x02, 0x90, 0x00}), {0x9000, {}}},
      {"length byte 00", LineApdu(kVerbatim, 0, 0, {0x00}), {0xFFFF, {}}},
      {"02 90 00 AA BB in one batch",
       LineApdu(kVerbatim, 0, 0, {0x02, 0x90, 0x00, 0xAA, 0xBB}),
       {0xFFFF, {}}},
      {"a frame in batches of 2 bytes",
       LineApdu(kVerbatim, 2, 10, Concat(Concat({0x0A}, eightBytes), {0x90, 0x00})),
       {0x9000, eightBytes}},
      {"FF and 255 bytes", LineApdu(kLongestFrame), {0xFDFE, CountingUp(253)}},
      {"FF and 255 bytes in batches of 40",
       LineApdu(kLongestFrame, 40, 5),
       {0xFDFE, CountingUp(253)}},
  };
  ASSERT_NE(Open(), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Send(reader_, c.apdu), c.expected);
    // Nothing of that answer is left in the port.
    EXPECT_EQ(Send(reader_, LineApdu(kVerbatim, 0, 0, {0x02, 0x62, 0x83})), (Answer{0x6283, {}}));
  }
}

TEST_F(SerialLineTest, AnAnswerAfterTheDeadlineNeverPassesForTheNextCommandsAnswer) {
  ASSERT_NE(Open(), 0u);
  const Clock::time_point start = Clock::now();
  // Answered 1300 ms after the command: too late.
  EXPECT_EQ(Send(reader_, LineApdu(kLate, 0x05, 0x14, {0x04, 0xAA, 0xBB, 0x90, 0x00})),
            (Answer{0xFFFF, {}}));
  EXPECT_GE(Clock::now() - start, milliseconds(1000));
  // Sent at once: the late answer comes while the reader clears the line, and
  // the command gets its own answer.
  EXPECT_EQ(Send(reader_, LineApdu(kVerbatim, 0, 0, {0x02, 0x62, 0x83})), (Answer{0x6283, {}}));
  EXPECT_EQ(Send(reader_, LineApdu(kVerbatim, 0, 0, {0x03, 0x01, 0x90, 0x00})),
            (Answer{0x9000, {0x01}}));
}

// One answer 1.3 s late, one 2.6 s late (the far end answers in order, so
// the command after it is answered late too), then echoes every 0.3 s, each
// failure followed by CT_close + CT_open, as a caller that reconnects does.
// An echo may fail, but one that succeeds carries its own data.
TEST_F(SerialLineTest, LateAnswersAndReconnectsNeverGiveAnEchoAnotherCommandsAnswer) {
  ASSERT_NE(Open(), 0u);
  const auto reconnect = [this] {
    EXPECT_EQ(CT_close(reader_), 0);
    reader_ = 0;
    ASSERT_NE(Open(), 0u);
  };
  // Answered 1300 ms and 2600 ms after their commands, both as a success.
  const Bytes stale = {0x04, 0xAA, 0xBB, 0x90, 0x00};
  EXPECT_EQ(Send(reader_, LineApdu(kLate, 0x05, 0x14, stale)), (Answer{0xFFFF, {}}));
  reconnect();
  EXPECT_EQ(Send(reader_, LineApdu(kLate, 0x0A, 0x28, stale)), (Answer{0xFFFF, {}}));
  reconnect();
  int failures = 0;
  Answer last;
  for (std::uint8_t i = 1; i <= 10; ++i) {
    SCOPED_TRACE(static_cast<int>(i));
    std::this_thread::sleep_for(milliseconds(300));
    const Bytes payload = {i, static_cast<std::uint8_t>(0x40 + i), i};
    last = Send(reader_, Concat({0x80, 0xEE, 0x00, 0x00, 0x03}, payload));
    if (last.status == 0xFFFF) {
      EXPECT_TRUE(last.data.empty());
      ++failures;
      reconnect();
      continue;
    }
    EXPECT_EQ(last, (Answer{0x9000, payload}));
  }
  EXPECT_EQ(last.status, 0x9000u) << "the line never came back in step";
  EXPECT_LE(failures, 3);
}

// A caller that closes and opens the reader again right after a failed
// exchange: the late answer still goes before the first command is sent.
TEST_F(SerialLineTest, AReaderReopenedRightAfterAFailureDropsTheLateAnswerFirst) {
  ASSERT_NE(Open(), 0u);
  // Answered 1100 ms after the command: after the deadline, and after the
  // reopen below.
  EXPECT_EQ(Send(reader_, LineApdu(kLate, 0x04, 0x4C, {0x04, 0xAA, 0xBB, 0x90, 0x00})),
            (Answer{0xFFFF, {}}));
  EXPECT_EQ(CT_close(reader_), 0);
  reader_ = 0;
  ASSERT_NE(Open(), 0u);
  EXPECT_EQ(Send(reader_, LineApdu(kVerbatim, 0, 0, {0x02, 0x62, 0x83})), (Answer{0x6283, {}}));
  EXPECT_EQ(ResetCard(reader_), (Answer{0x9000, sim::CardOptions{}.atr}));
}

// GET CHALLENGE for more than a frame holds: a wrong-length status word, and
// the next command is answered as usual.
TEST_F(SerialLineTest, AChallengeLongerThanAFrameHoldsIsRefusedAndTheNextCommandWorks) {
  ASSERT_NE(Open(), 0u);
  for (const std::uint8_t le : {0xFE, 0xFF}) {
    SCOPED_TRACE(static_cast<int>(le));
    EXPECT_EQ(Send(reader_, {0x00, 0x84, 0x00, 0x00, le}), (Answer{0x6CFD, {}}));
    const Answer challenge = Send(reader_, {0x00, 0x84, 0x00, 0x00, 0x08});
    EXPECT_EQ(challenge.status, 0x9000u);
    EXPECT_EQ(challenge.data.size(), 8u);
  }
  const Answer longest = Send(reader_, {0x00, 0x84, 0x00, 0x00, 0xFD});
  EXPECT_EQ(longest.status, 0x9000u);
  EXPECT_EQ(longest.data.size(), 253u);
}

TEST_F(SerialLineTest, AnAnswerLeftFromAnEarlierSessionIsNotTakenAsTheFirstAnswer) {
  ASSERT_NE(Open(), 0u);
  // Answered 1100 ms after the command, once this session is over.
  EXPECT_EQ(Send(reader_, LineApdu(kLate, 0x04, 0x4C, {0x04, 0xAA, 0xBB, 0x90, 0x00})),
            (Answer{0xFFFF, {}}));
  EXPECT_EQ(CT_close(reader_), 0);
  reader_ = 0;
  std::this_thread::sleep_for(milliseconds(400));  // the late answer waits in the port now
  ASSERT_NE(Open(), 0u);
  EXPECT_EQ(Send(reader_, LineApdu(kVerbatim, 0, 0, {0x02, 0x62, 0x83})), (Answer{0x6283, {}}));
}

TEST_F(SerialLineTest, AFrameCutShortFailsAtTheDeadlineAndTheNextAnswerStartsAfresh) {
  ASSERT_NE(Open(), 0u);
  const Clock::time_point start = Clock::now();
  // The length byte promises 16 bytes; 3 come, then nothing.
  EXPECT_EQ(Send(reader_, LineApdu(kVerbatim, 0, 0, {0x10, 0x01, 0x02, 0x03})),
            (Answer{0xFFFF, {}}));
  EXPECT_GE(Clock::now() - start, milliseconds(1000));
  // What came was taken with the failed exchange: nothing of it is left.
  EXPECT_EQ(Send(reader_, LineApdu(kVerbatim, 0, 0, {0x02, 0x62, 0x83})), (Answer{0x6283, {}}));
}

TEST_F(SerialLineTest, ABatchThatTakesTheTotalPast256FailsAndIsDiscardedBeforeTheNextCommand) {
  ASSERT_NE(Open(), 0u);
  // 255 bytes of a frame that announces 255, then 04 AB CD 90 00.
  EXPECT_EQ(Send(reader_, LineApdu(kPastTheLimit)), (Answer{0xFFFF, {}}));
  EXPECT_EQ(Send(reader_, LineApdu(kVerbatim, 0, 0, {0x02, 0x62, 0x83})), (Answer{0x6283, {}}));
  EXPECT_EQ(Send(reader_, LineApdu(kVerbatim, 0, 0, {0x02, 0x90, 0x00})), (Answer{0x9000, {}}));
}

TEST_F(SerialLineTest, AHangUpFailsTheExchangeAtOnce) {
  ASSERT_NE(Open(), 0u);
  const Clock::time_point start = Clock::now();
  // Two bytes of the frame, then the far end goes away.
  EXPECT_EQ(Send(reader_, LineApdu(kHangUp, 2, 0, {0x04, 0x11, 0x22, 0x90, 0x00})),
            (Answer{0xFFFF, {}}));
  EXPECT_LT(Clock::now() - start, milliseconds(1000)) << "waited for the deadline";
  EXPECT_EQ(Send(reader_, {0x00, 0x84, 0x00, 0x00, 0x08}), (Answer{0xFFFF, {}}));
}

// Whether a second open of a port the process holds, by `name`, is refused.
bool SecondOpenRefused(const std::string& name) {
  const ReaderHandle second = CT_open(name.c_str());
  if (second != 0) {
    EXPECT_EQ(CT_close(second), 0);
  }
  return second == 0;
}

// The library holds one reader per port, whatever the system would allow
// (Wine lets a COM port be opened twice): a second open fails and leaves the
// first reader as it was; closed, the port opens again, in step.
TEST_F(SerialLineTest, AnOpenPortRefusesASecondOpenUntilItIsClosed) {
  for (std::uint8_t round = 1; round <= 2; ++round) {
    SCOPED_TRACE(static_cast<int>(round));
    ASSERT_NE(Open(), 0u);
    // In step first (a pseudo-terminal's name may have been out of step
    // under an earlier test).
    EXPECT_EQ(Send(reader_, Echo({0x0D, round})), (Answer{0x9000, {0x0D, round}}));
    EXPECT_TRUE(SecondOpenRefused(Name()));
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(Send(reader_, Echo({0x0E, round})), (Answer{0x9000, {0x0E, round}}));
    EXPECT_LT(Clock::now() - start, milliseconds(900)) << "the refused open upset the line";
    EXPECT_TRUE(SecondOpenRefused(Name()));
    EXPECT_EQ(CT_close(reader_), 0);
    reader_ = 0;
  }
}

// The same port by other names (natively "/dev//pts/3" for "/dev/pts/3";
// under Wine \\.\com21, \\?\COM21, \\.\COM21. ... for \\.\COM21) is the same
// device: one reader of it, whichever name holds it, and each name opens it
// once it is free.
TEST_F(SerialLineTest, AnOpenPortRefusesAnOpenByAnyOtherNameOfIt) {
  const std::vector<std::string> others = line_->OtherNames();
  ASSERT_NE(Open(), 0u);
  for (const std::string& other : others) EXPECT_TRUE(SecondOpenRefused(other)) << other;
  EXPECT_EQ(Send(reader_, Echo({0x0E, 0x01})), (Answer{0x9000, {0x0E, 0x01}}));
  EXPECT_EQ(CT_close(reader_), 0);
  reader_ = 0;
  std::uint8_t round = 1;
  for (const std::string& holder : others) {
    SCOPED_TRACE(holder);
    reader_ = CT_open(holder.c_str());
    ASSERT_NE(reader_, 0u);
    EXPECT_TRUE(SecondOpenRefused(Name()));
    for (const std::string& other : others) EXPECT_TRUE(SecondOpenRefused(other)) << other;
    ++round;
    EXPECT_EQ(Send(reader_, Echo({0x0E, round})), (Answer{0x9000, {0x0E, round}}));
    EXPECT_EQ(CT_close(reader_), 0);
    reader_ = 0;
  }
}

TEST_F(SerialLineTest, StatusOfASerialNameIsUndeterminedAndLeavesThePortAlone) {
  std::int32_t status = 0;
  EXPECT_EQ(GetReaderStatus(Name(), &status), 0);
  EXPECT_EQ(status, 500);
  ASSERT_NE(Open(), 0u);
  status = 0;
  EXPECT_EQ(GetReaderStatus(Name(), &status), 0);
  EXPECT_EQ(status, 500);
  EXPECT_EQ(Send(reader_, LineApdu(kVerbatim, 0, 0, {0x02, 0x90, 0x00})), (Answer{0x9000, {}}));
}

TEST_F(SerialLineTest, GetResponseChainsRunOverTheLine) {
  ASSERT_NE(Open(), 0u);
  const Bytes aid = {0xA0, 0x00, 0x00, 0x07, 0x77, 0x54, 0x52};
  const Bytes select = Concat({0x00, 0xA4, 0x04, 0x00, static_cast<std::uint8_t>(aid.size())}, aid);
  const Bytes fci = Concat(Concat({0x6F, 0x0E, 0x84, 0x07}, aid), {0xA5, 0x03, 0x88, 0x01, 0x01});
  EXPECT_EQ(Send(reader_, select), (Answer{0x9000, fci}));
  // Three bare 61 xx answers before the data comes.
  EXPECT_EQ(Send(reader_, {0x80, 0xE2, 0x00, 0x03, 0x20}), (Answer{0x9000, CountingUp(32)}));
}

// One answer comes `lateMs` after its command, after the deadline, and from
// then on the card answers each command `cardMs` after it reaches the card
// (the late answer's command holds the card up to then), while the
// application calls again as soon as a call returns: every call gets its own
// answer or fails, a couple fail at most, and the line comes back in step by
// itself. `row` tells the echoes of one run from another's.
void LateAnswerThenSlowCard(ReaderHandle reader, std::uint8_t row, std::uint16_t lateMs,
                            std::uint16_t cardMs) {
  SCOPED_TRACE(::testing::Message() << lateMs << " ms late, then " << cardMs << " ms");
  const Bytes stale = {0x04, 0xAA, 0xBB, 0x90, 0x00};
  const auto high = [](std::uint16_t ms) { return static_cast<std::uint8_t>(ms >> 8); };
  const auto low = [](std::uint16_t ms) { return static_cast<std::uint8_t>(ms & 0xFF); };
  EXPECT_EQ(Send(reader, LineApdu(kSlowAnswers, high(cardMs), low(cardMs))), (Answer{0x9000, {}}));
  EXPECT_EQ(Send(reader, LineApdu(kLate, high(lateMs), low(lateMs), stale)), (Answer{0xFFFF, {}}));
  constexpr int kCalls = 8;
  std::array<bool, kCalls> own{};
  for (int i = 0; i < kCalls; ++i) {
    SCOPED_TRACE(i);
    const Bytes data = {row, static_cast<std::uint8_t>(i), 0x5A};
    own[i] = OwnAnswerOrFailure(Send(reader, Echo(data)), data);
  }
  EXPECT_GE(std::count(own.begin(), own.end(), true), kCalls - 2);
  EXPECT_TRUE(own[kCalls - 2] && own[kCalls - 1]) << "the line did not come back in step";
  // A pause longer than the card's answer time ends any cascade, so that the
  // next run starts from a line in step.
  std::this_thread::sleep_for(milliseconds(cardMs + 100));
  EXPECT_EQ(Send(reader, LineApdu(kSlowAnswers, 0, 0)).status, 0x9000u);
}

// The late answer is dropped before the next command (1100 ms), or comes
// while the next command waits for its own answer, which follows it within
// a whole answer time (1620 ms; 2400 ms with a quick card; and 2400 ms with a
// card that answers the next command only 200 ms after the late one, past
// that command's own deadline).
TEST_F(SerialLineTest, ALateAnswerAndThenASlowCardNeverGiveACallAnotherCommandsAnswer) {
  struct Case {
    std::uint16_t lateMs;
    std::uint16_t cardMs;
  };
  const Case cases[] = {{1100, 200}, {1620, 200}, {2400, 50}, {2400, 200}};
  ASSERT_NE(Open(), 0u);
  std::uint8_t row = 0;
  for (const Case& c : cases) LateAnswerThenSlowCard(reader_, ++row, c.lateMs, c.cardMs);
}

// Each answer goes out twice, the copy 30 ms after the first, and the
// application pauses longer than that between calls: the copy is found
// waiting before the next command, which gets its own answer or fails.
TEST_F(SerialLineTest, AnAnswerSentTwiceIsNeverTakenForTheNextCommandsAnswer) {
  struct Case {
    const char* what;
    Bytes frame;
    Answer expected;
    milliseconds pause;
  };
  const Case cases[] = {
      {"a status word", {0x02, 0x62, 0x83}, {0x6283, {}}, milliseconds(60)},
      {"data and a status word",
       {0x04, 0x01, 0x02, 0x90, 0x00},
       {0x9000, {0x01, 0x02}},
       milliseconds(60)},
      {"an answer as long as the echo's",
       {0x05, 0x0B, 0x00, 0x5A, 0x90, 0x00},
       {0x9000, {0x0B, 0x00, 0x5A}},
       milliseconds(200)},
  };
  ASSERT_NE(Open(), 0u);
  std::uint8_t row = 0x0A;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++row;
    const Answer twice =
        Send(reader_, LineApdu(kVerbatim, static_cast<std::uint8_t>(c.frame.size()), 30,
                               Concat(c.frame, c.frame)));
    if (twice.status != 0xFFFF) {
      EXPECT_EQ(twice, c.expected);
    }
    for (std::uint8_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(static_cast<int>(i));
      std::this_thread::sleep_for(c.pause);
      const Bytes data = {row, i, 0x5A};
      const bool own = OwnAnswerOrFailure(Send(reader_, Echo(data)), data);
      if (i == 2) {
        EXPECT_TRUE(own) << "the line did not come back in step";
      }
    }
  }
}

// A stray 00 comes 10 ms after a right answer, while the application calls
// again at once or after a pause: the call it meets may fail, none is wrong,
// and the line comes back in step.
TEST_F(SerialLineTest, AStrayByteAfterAnAnswerNeverMakesALaterAnswerWrong) {
  struct Case {
    const char* what;
    Bytes frame;
    Answer expected;
    milliseconds gap;
  };
  const Case cases[] = {
      {"after a status word, calling at once", {0x02, 0x90, 0x00}, {0x9000, {}}, milliseconds(0)},
      {"after data, calling at once",
       {0x04, 0x11, 0x22, 0x90, 0x00},
       {0x9000, {0x11, 0x22}},
       milliseconds(0)},
      {"after a status word, calling 50 ms later",
       {0x02, 0x90, 0x00},
       {0x9000, {}},
       milliseconds(50)},
  };
  ASSERT_NE(Open(), 0u);
  std::uint8_t row = 0x1A;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++row;
    const Answer first =
        Send(reader_, LineApdu(kVerbatim, static_cast<std::uint8_t>(c.frame.size()), 10,
                               Concat(c.frame, {0x00})));
    if (first.status != 0xFFFF) {
      EXPECT_EQ(first, c.expected);
    }
    for (std::uint8_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(static_cast<int>(i));
      std::this_thread::sleep_for(c.gap);
      const Bytes data = {row, i, 0x5A};
      const bool own = OwnAnswerOrFailure(Send(reader_, Echo(data)), data);
      if (i == 2) {
        EXPECT_TRUE(own) << "the line did not come back in step";
      }
    }
  }
}

// A line that sends every command frame back before the answer (a
// half-duplex line, or a reader that echoes): the echo is never taken for a
// status word (02 00 05 ... would read as 00 05), every command fails, and
// once the echo stops the line comes back in step.
TEST_F(SerialLineTest, ALineThatEchoesTheCommandNeverGivesAStatusWordMadeOfTheEcho) {
  struct Case {
    const char* what;
    std::uint8_t batch;
    std::uint8_t gapMs;
  };
  const Case cases[] = {
      {"byte by byte", 1, 2},
      {"three bytes at a time", 3, 5},
      {"in one write with the answer", 0, 0},
  };
  ASSERT_NE(Open(), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Send(reader_, LineApdu(kLineEcho, c.batch, c.gapMs)), (Answer{0x9000, {}}));
    EXPECT_EQ(Send(reader_, Echo({0x2A, 0x01})), (Answer{0xFFFF, {}}));
    EXPECT_EQ(Send(reader_, {0x00, 0x84, 0x00, 0x00, 0x08}), (Answer{0xFFFF, {}}));
    EXPECT_EQ(Send(reader_, LineApdu(kVerbatim, 0, 0, {0x02, 0x62, 0x83})), (Answer{0xFFFF, {}}));
    EXPECT_EQ(ResetCard(reader_).status, 0xFFFFu);
    // Off: this command's own frame still comes back.
    EXPECT_EQ(Send(reader_, LineApdu(kLineEcho, 0, 0xFF)), (Answer{0xFFFF, {}}));
    EXPECT_EQ(Send(reader_, Echo({0x2A, 0x02})), (Answer{0x9000, {0x2A, 0x02}}));
  }
}

}  // namespace
}  // namespace talven::testing
