// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include <gtest/gtest.h>

#include <array>
#include <ostream>

#include "tests/support/answer_printer.h"
#include "tests/support/forwarding_platform.h"
#include "tests/support/memory_reader.h"

namespace talven {
namespace {

using testing::Bytes;
using testing::MemoryReader;

// Fill byte for the part of a response buffer that Transmit must never write; any other value
// there after a call means it wrote past the capacity it was given.
constexpr std::uint8_t kGuard = 0xEE;

// A response buffer with guard bytes behind the stated capacity.
struct ResponseBuffer {
  // The stated capacity goes in `length`, which Transmit reads as its room and overwrites with the
  // count it filled; all 300 bytes start as guards, so the checks can tell zeroed bytes from
  // untouched ones.
  explicit ResponseBuffer(std::uint8_t capacity) : length(capacity) { bytes.fill(kGuard); }
  std::array<std::uint8_t, 300> bytes;
  std::uint8_t length;
  // The first `length` bytes, so after a call the answer's data as Transmit reported it.
  Bytes Data() const { return Bytes(bytes.begin(), bytes.begin() + length); }
  // True when every byte from `capacity` to the end is still kGuard; with capacity 0 the whole
  // array must be untouched.
  bool GuardsIntact(std::size_t capacity) const {
    for (std::size_t i = capacity; i < bytes.size(); ++i) {
      if (bytes[i] != kGuard) return false;
    }
    return true;
  }
  // True when each of the first `capacity` bytes was set to zero, as a refused answer leaves them.
  bool ZeroUpTo(std::size_t capacity) const {
    for (std::size_t i = 0; i < capacity; ++i) {
      if (bytes[i] != 0) return false;
    }
    return true;
  }
};

constexpr Answer kSuccess = Answer::Success();
constexpr Answer kNoAnswer = Answer::Failure(Fault::kNoAnswer);
constexpr Answer kTooLong = Answer::Failure(Fault::kAnswerTooLong);
constexpr Answer kNullPointer = Answer::Failure(Fault::kNullPointer);

// Hands the buffer's length field over as the in-out length and its bytes as the destination, on
// channel 2 unless a test asks for another.
Answer Send(Reader& reader, const Bytes& apdu, ResponseBuffer& response, int channel = 2) {
  return reader.Transmit(static_cast<std::uint32_t>(apdu.size()), apdu.data(), &response.length,
                         response.bytes.data(), channel);
}

TEST(Frames, TerminalCommandsAndApdusGoOutByteExact) {
  // With no script the reader answers from its simulated card, so the ATR can be checked against
  // that card's options.
  MemoryReader reader;
  EXPECT_EQ(reader.ResetTerminal(), kSuccess);
  std::uint8_t atrLength = 64;
  std::array<std::uint8_t, 64> atr{};
  EXPECT_EQ(reader.ResetCard(&atrLength, atr.data()), kSuccess);
  ResponseBuffer response(16);
  EXPECT_EQ(Send(reader, {0x00, 0x84, 0x00, 0x00, 0x08}, response), kSuccess);
  EXPECT_EQ(response.length, 8);
  // Each frame is channel, 00, length, command: ResetTerminal sends 10 00 and ResetCard 20 00 on
  // channel 1, and the APDU goes out on channel 2 with its length 5 in the third byte.
  EXPECT_EQ(reader.Written(),
            (std::vector<Bytes>{{0x01, 0x00, 0x02, 0x10, 0x00},
                                {0x01, 0x00, 0x02, 0x20, 0x00},
                                {0x02, 0x00, 0x05, 0x00, 0x84, 0x00, 0x00, 0x08}}));
  const Bytes& expectedAtr = reader.Sim().Options().atr;
  // Only the atrLength bytes that ResetCard reported are compared, out of the 64 offered.
  EXPECT_EQ(Bytes(atr.begin(), atr.begin() + atrLength), expectedAtr);
}

// A command is sent whole or not at all: a length that no frame carries is
// refused before anything is sent or written, whatever its low 8 bits are
// (300 once went out as its first 44 bytes, another command to the card).
TEST(Frames, ACommandLengthOutside1To255IsRefusedWithNothingSentOrTouched) {
  struct LengthCase {
    std::uint32_t length;
    Fault fault;
  };
  Bytes apdu(300);
  apdu[0] = 0x80;
  apdu[1] = 0xEE;
  apdu[4] = 39;  // ECHO with 39 data bytes: what 300's low 8 bits (44) would send
  // 0x1002C has 44 in its low 16 bits as well as its low 8, so truncation at either width would
  // send the ECHO.
  for (const LengthCase c :
       {LengthCase{0, Fault::kEmptyCommand}, LengthCase{256, Fault::kCommandTooLong},
        LengthCase{300, Fault::kCommandTooLong}, LengthCase{0x1002C, Fault::kCommandTooLong},
        LengthCase{0xFFFFFFFF, Fault::kCommandTooLong}}) {
    SCOPED_TRACE(c.length);
    // A fresh reader for each length, so a frame written in one case cannot be counted in another.
    MemoryReader reader;
    ResponseBuffer untouched(100);
    EXPECT_EQ(reader.Transmit(c.length, apdu.data(), &untouched.length, untouched.bytes.data(), 2),
              Answer::Failure(c.fault));
    // The in-out length keeps the caller's 100 instead of being zeroed.
    EXPECT_EQ(untouched.length, 100);
    // GuardsIntact(0) demands all 300 bytes still be kGuard: a refused command clears nothing,
    // unlike a failed write.
    EXPECT_TRUE(untouched.GuardsIntact(0));
    EXPECT_TRUE(reader.Written().empty());
  }
}

TEST(Frames, The255ByteCommandGoesOutWhole) {
  MemoryReader reader;
  Bytes apdu(255, 0x5A);
  apdu[0] = 0x80;
  apdu[1] = 0xEE;
  apdu[4] = 250;  // ECHO with 250 data bytes
  ResponseBuffer response(255);
  EXPECT_EQ(Send(reader, apdu, response), kSuccess);
  ASSERT_EQ(reader.Written().size(), 1u);
  // 258 bytes: the three header bytes and all 255 command bytes.
  EXPECT_EQ(reader.Written()[0].size(), 258u);
  // The length byte 0xFF counts the whole 255-byte command.
  EXPECT_EQ(reader.Written()[0][2], 0xFF);
  // The simulated card echoes the 250 data bytes, which fit the capacity of 255.
  EXPECT_EQ(response.length, 250);
}

// Every outcome of Transmit against a scripted answer.
struct OutcomeCase {
  const char* what;
  Bytes responseFrame;  // length byte first; empty: the read fails
  Answer result;
  // The bytes expected in the buffer up to the returned length.
  Bytes data;
};

// Named, not dumped byte by byte: the padding inside a case is never set.
void PrintTo(const OutcomeCase& c, std::ostream* os) {
  *os << c.what;
}

class TransmitOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(TransmitOutcome, ResultLengthAndBuffer) {
  const OutcomeCase& c = GetParam();
  MemoryReader reader(std::deque<Bytes>{c.responseFrame});
  ResponseBuffer response(20);
  // A READ BINARY whose answer is the one scripted frame, into a capacity of 20.
  EXPECT_EQ(Send(reader, {0x00, 0xB0, 0x00, 0x00, 0x00}, response), c.result);
  EXPECT_EQ(response.Data(), c.data);
  // Transmit zeroes every byte between the end of the data and the capacity, and nothing past it.
  for (std::size_t i = c.data.size(); i < 20; ++i) EXPECT_EQ(response.bytes[i], 0) << i;
  EXPECT_TRUE(response.GuardsIntact(20));
}

// The length byte counts the status word: 22 is 20 data bytes and 90 00, exactly the capacity of
// 20, while 23 carries 21 and is refused with no data kept.
INSTANTIATE_TEST_SUITE_P(
    Rows, TransmitOutcome,
    ::testing::Values(
        OutcomeCase{"read fails", {}, kNoAnswer, {}},
        OutcomeCase{"empty answer", {0x00}, kNoAnswer, {}},
        OutcomeCase{"one byte", {0x01, 0x90}, kNoAnswer, {}},
        OutcomeCase{"status word alone", {0x02, 0x90, 0x00}, kSuccess, {}},
        OutcomeCase{"6C is passed on", {0x02, 0x6C, 0x10}, Answer::StatusWord(0x6C10), {}},
        // The numbers that the exports also use for the library's own faults
        // are, from a card, the card's status word and no fault.
        OutcomeCase{"a card's 62 00", {0x02, 0x62, 0x00}, Answer::StatusWord(0x6200), {}},
        OutcomeCase{"a card's 62 01", {0x02, 0x62, 0x01}, Answer::StatusWord(0x6201), {}},
        OutcomeCase{"a card's 61 80 after data",
                    {0x03, 0x41, 0x61, 0x80},
                    Answer::StatusWord(0x6180),
                    {0x41}},
        OutcomeCase{"a card's FF FF", {0x02, 0xFF, 0xFF}, Answer::StatusWord(0xFFFF), {}},
        OutcomeCase{"data and status", {0x04, 0x41, 0x42, 0x90, 0x00}, kSuccess, {0x41, 0x42}},
        OutcomeCase{"data then 61 xx is not chained",
                    {0x03, 0x41, 0x61, 0x05},
                    Answer::StatusWord(0x6105),
                    {0x41}},
        OutcomeCase{"data fills the capacity",
                    Bytes{22, 1,  2,  3,  4,  5,  6,  7,  8,  9,    10,  11,
                          12, 13, 14, 15, 16, 17, 18, 19, 20, 0x90, 0x00},
                    kSuccess,
                    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        OutcomeCase{"data one past the capacity",
                    Bytes{23, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10,   11,
                          12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 0x90, 0x00},
                    kTooLong,
                    {}}),
    [](const auto& info) {
      // gtest names take only letters, digits and underscores, so each other character becomes
      // '_': "6C is passed on" becomes 6C_is_passed_on.
      std::string name = info.param.what;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(Transmit, AFailedWriteGivesNoAnswerWithTheBufferCleared) {
  MemoryReader reader;
  reader.FailWrites(true);
  ResponseBuffer response(10);
  EXPECT_EQ(Send(reader, {0x00, 0x84, 0x00, 0x00, 0x08}, response), kNoAnswer);
  // A failed write sets the length to 0 and zeroes all 10 bytes of the capacity, but nothing past
  // it.
  EXPECT_EQ(response.length, 0);
  EXPECT_TRUE(response.ZeroUpTo(10));
  EXPECT_TRUE(response.GuardsIntact(10));
}

TEST(Transmit, NullPointersAreRefusedAndNothingIsSent) {
  MemoryReader reader;
  const Bytes apdu = {0x00, 0x84, 0x00, 0x00, 0x08};
  std::uint8_t length = 10;
  std::array<std::uint8_t, 10> buffer{};
  // Each of the three pointers is refused when it alone is null.
  EXPECT_EQ(reader.Transmit(5, nullptr, &length, buffer.data(), 2), kNullPointer);
  EXPECT_EQ(reader.Transmit(5, apdu.data(), nullptr, buffer.data(), 2), kNullPointer);
  EXPECT_EQ(reader.Transmit(5, apdu.data(), &length, nullptr, 2), kNullPointer);
  // The length check comes first.
  EXPECT_EQ(reader.Transmit(0, nullptr, nullptr, nullptr, 2),
            Answer::Failure(Fault::kEmptyCommand));
  // Even with every pointer null, a length of 300 reports kCommandTooLong, not kNullPointer.
  EXPECT_EQ(reader.Transmit(300, nullptr, nullptr, nullptr, 2),
            Answer::Failure(Fault::kCommandTooLong));
  EXPECT_TRUE(reader.Written().empty());
}

TEST(GetResponse, ABare61xxDrawsGetResponseOnTheSameChannel) {
  // Both channels, so the GET RESPONSE is shown to follow the command's channel rather than a
  // fixed one.
  for (int channel : {1, 2}) {
    MemoryReader reader(std::deque<Bytes>{{0x02, 0x61, 0x10}, {0x03, 0x41, 0x90, 0x00}});
    ResponseBuffer response(16);
    EXPECT_EQ(Send(reader, {0x00, 0xA4, 0x04, 0x00}, response, channel), kSuccess);
    ASSERT_EQ(reader.Written().size(), 2u);
    // GET RESPONSE 00 C0 00 00 takes the SW2 of the 61 xx, here 10, as its Le.
    EXPECT_EQ(reader.Written()[1], (Bytes{static_cast<std::uint8_t>(channel), 0x00, 0x05, 0x00,
                                          0xC0, 0x00, 0x00, 0x10}));
    // Only the final answer's data is kept; the 61 10 leaves nothing in the buffer.
    EXPECT_EQ(response.Data(), Bytes{0x41});
  }
}

TEST(GetResponse, ResetCardAnswered61xxFetchesTheAtrOnTheTerminalChannel) {
  // The reset's 61 00 draws a GET RESPONSE with Le 00, whose 3B 00 becomes the two-byte ATR.
  MemoryReader reader(std::deque<Bytes>{{0x02, 0x61, 0x00}, {0x04, 0x3B, 0x00, 0x90, 0x00}});
  std::uint8_t atrLength = 32;
  std::array<std::uint8_t, 32> atr{};
  EXPECT_EQ(reader.ResetCard(&atrLength, atr.data()), kSuccess);
  EXPECT_EQ(atrLength, 2);
  // Channel 1, the one the reset itself went out on.
  EXPECT_EQ(reader.Written()[1], (Bytes{0x01, 0x00, 0x05, 0x00, 0xC0, 0x00, 0x00, 0x00}));
}

TEST(GetResponse, ChainsAgainstTheSimulatedCard) {
  MemoryReader reader;
  ResponseBuffer response(100);
  // SELECT by name: 61 xx, then the FCI.
  EXPECT_EQ(Send(reader, {0x00, 0xA4, 0x04, 0x00, 0x07, 0xA0, 0x00, 0x00, 0x07, 0x77, 0x54, 0x52},
                 response),
            kSuccess);
  // 6F, the tag of an ISO 7816 FCI template, shows the data came from the GET RESPONSE rather than
  // the bare 61 xx.
  EXPECT_EQ(response.bytes[0], 0x6F);
  // Three bare 61 xx hops before 40 bytes arrive.
  ResponseBuffer chained(100);
  EXPECT_EQ(Send(reader, {0x80, 0xE2, 0x00, 0x03, 40}, chained), kSuccess);
  EXPECT_EQ(chained.length, 40);
  // Two frames for the SELECT and its GET RESPONSE, and five for the second command: the command
  // and the GET RESPONSEs its chain draws.
  EXPECT_EQ(reader.Written().size(), 2u + 5u);
}

TEST(GetResponse, AnEndlessChainStopsAfter32GetResponses) {
  // Forty bare 61 07 answers, more than the chain is allowed to follow.
  std::deque<Bytes> script(40, Bytes{0x02, 0x61, 0x07});
  MemoryReader reader(script);
  ResponseBuffer response(10);
  // After the limit the last 61 07 comes back as the card's status word, with no data.
  EXPECT_EQ(Send(reader, {0x00, 0xC0, 0x00, 0x00, 0x07}, response), Answer::StatusWord(0x6107));
  EXPECT_EQ(response.length, 0);
  // 33 frames: the command and 32 GET RESPONSEs; the remaining scripted answers are never read.
  EXPECT_EQ(reader.Written().size(), 33u);
}

TEST(GetResponse, ChainedDataLongerThanTheCapacityIsRefusedWhole) {
  // The GET RESPONSE brings four data bytes, one more than the capacity of 3.
  MemoryReader reader(std::deque<Bytes>{{0x02, 0x61, 0x04}, {0x06, 1, 2, 3, 4, 0x90, 0x00}});
  ResponseBuffer response(3);
  EXPECT_EQ(Send(reader, {0x00, 0xB0, 0x00, 0x00, 0x04}, response), kTooLong);
  // Refusal is whole: the length is 0 and the three bytes are zeroed, none of the four data bytes
  // kept.
  EXPECT_EQ(response.length, 0);
  EXPECT_TRUE(response.ZeroUpTo(3));
  EXPECT_TRUE(response.GuardsIntact(3));
}

TEST(ResetCard, NullPointersAreRefusedAndNothingIsSent) {
  MemoryReader reader;
  std::uint8_t length = 10;
  std::array<std::uint8_t, 10> atr{};
  EXPECT_EQ(reader.ResetCard(nullptr, atr.data()), kNullPointer);
  EXPECT_EQ(reader.ResetCard(&length, nullptr), kNullPointer);
  // Neither null pointer lets a reset frame go out.
  EXPECT_TRUE(reader.Written().empty());
}

TEST(ResetCard, AnAtrLongerThanTheBufferGivesNoAnswer) {
  MemoryReader reader;
  std::uint8_t length = 4;
  std::array<std::uint8_t, 8> atr;
  atr.fill(kGuard);
  // The simulated card's ATR has 15 bytes, more than the 4 offered, so ResetCard reports kTooLong.
  EXPECT_EQ(reader.ResetCard(&length, atr.data()), kTooLong);
  EXPECT_EQ(length, 0);
  // The first four bytes, the stated capacity, are zeroed and the other four keep kGuard.
  EXPECT_EQ((std::array<std::uint8_t, 8>{0, 0, 0, 0, kGuard, kGuard, kGuard, kGuard}), atr);
}

TEST(ResetTerminal, ReturnsTheStatusWordWhateverTheDataLength) {
  // 256 bytes: the length byte 253, 253 bytes of 0x55, then 90 00.
  Bytes longAnswer(254, 0x55);
  longAnswer[0] = 253;
  longAnswer.push_back(0x90);
  longAnswer.push_back(0x00);
  MemoryReader reader(std::deque<Bytes>{longAnswer, {0x01, 0x90}});
  EXPECT_EQ(reader.ResetTerminal(), kSuccess);
  // The second scripted answer has a single byte after its length, no whole status word, so the
  // second reset gives no answer.
  EXPECT_EQ(reader.ResetTerminal(), kNoAnswer);
}

TEST(Exchange, MissingArgumentsAreRefused) {
  MemoryReader reader;
  std::array<std::uint8_t, 8> buffer{};
  std::uint32_t received = 0;
  const Bytes apdu = {0x00, 0x84, 0x00, 0x00};
  // An empty command, an empty buffer and a 256-byte command are each refused as invalid
  // arguments.
  EXPECT_EQ(reader.Exchange({}, buffer, received, 2), FrameResult::kInvalidArguments);
  EXPECT_EQ(reader.Exchange(apdu, {}, received, 2), FrameResult::kInvalidArguments);
  EXPECT_EQ(reader.Exchange(Bytes(256), buffer, received, 2), FrameResult::kInvalidArguments);
  EXPECT_EQ(reader.SendFrame({}, 2), FrameResult::kInvalidArguments);
  EXPECT_EQ(reader.SendFrame(Bytes(256), 2), FrameResult::kInvalidArguments);
  // An empty buffer to receive into is refused too, and none of these calls writes a frame.
  EXPECT_EQ(reader.ReceiveFrame({}, received), FrameResult::kInvalidArguments);
  EXPECT_TRUE(reader.Written().empty());
}

TEST(PauseHeads, OnlyTheTwoHeadsPauseFiftyMilliseconds) {
  struct Case {
    Bytes apdu;
    bool pauses;
  };
  // 84 5E 01 82 with 16 data bytes and 80 D4 01 00 with 8 are the two heads that pause; 80 D4 with
  // P2 01, the 84 5E head sent without data, and GET CHALLENGE do not.
  Bytes first = {0x84, 0x5E, 0x01, 0x82, 0x10};
  first.resize(5 + 16, 0x11);
  Bytes second = {0x80, 0xD4, 0x01, 0x00, 0x08};
  second.resize(5 + 8, 0x22);
  Bytes otherP2 = {0x80, 0xD4, 0x01, 0x01, 0x08};
  otherP2.resize(5 + 8, 0x22);
  const Case cases[] = {{first, true},
                        {second, true},
                        {otherP2, false},
                        {{0x84, 0x5E, 0x01, 0x82}, false},
                        {{0x00, 0x84, 0x00, 0x00, 0x08}, false}};
  for (const Case& c : cases) {
    // A fresh virtual clock and reader for each case, so each case's sleeps are counted alone; the
    // override puts this clock in place of the platform for the loop body.
    testing::VirtualClockPlatform clock;
    platform::ScopedPlatformOverride override(clock);
    MemoryReader reader;
    ResponseBuffer response(16);
    Send(reader, c.apdu, response);
    // A pause is exactly one sleep of 50 ms; on failure the CLA and length tell which case it was.
    EXPECT_EQ(clock.Sleeps(),
              c.pauses ? std::vector<std::uint32_t>{50} : std::vector<std::uint32_t>{})
        << static_cast<int>(c.apdu[0]) << " " << c.apdu.size();
  }
}

}  // namespace
}  // namespace talven
