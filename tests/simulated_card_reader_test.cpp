// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The simulated card reader keeps the device contract on every answer path:
// a response frame's length byte counts exactly the bytes after it, whatever
// length a command asks for.
#include "sim/simulated_card_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace talven::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sized up front: g++ 12 warns falsely on growing a vector by insert.
Bytes Frame(std::uint8_t channel, const Bytes& command) {
  Bytes frame(3 + command.size());
  frame[0] = channel;
  frame[2] = static_cast<std::uint8_t>(command.size());
  std::copy(command.begin(), command.end(), frame.begin() + 3);
  return frame;
}

// Sends the command and checks the frame that comes back; returns its SW.
std::uint16_t ExpectWholeFrame(SimulatedCardReader& reader, std::uint8_t channel,
                               const Bytes& command) {
  const Bytes answer = reader.HandleFrame(Frame(channel, command));
  EXPECT_GE(answer.size(), 3u);
  EXPECT_LE(answer.size(), 256u);
  if (answer.size() < 3) return 0;
  EXPECT_EQ(answer[0], answer.size() - 1) << "length byte of a " << answer.size() << "-byte frame";
  return static_cast<std::uint16_t>(answer[answer.size() - 2] << 8 | answer.back());
}

TEST(SimulatedCardReader, EveryAnswerFitsItsFramesLengthByte) {
  SimulatedCardReader reader;
  const Bytes selectAid = {0x00, 0xA4, 0x04, 0x00, 0x07, 0xA0, 0x00, 0x00, 0x07, 0x77, 0x54, 0x52};
  for (int le = 0; le <= 0xFF; ++le) {
    SCOPED_TRACE("Le " + std::to_string(le));
    const auto l = static_cast<std::uint8_t>(le);
    ExpectWholeFrame(reader, 2, {0x00, 0x84, 0x00, 0x00, l});
    ExpectWholeFrame(reader, 2, {0x00, 0xA4, 0x00, 0x00, 0x02, 0x2F, 0x00});
    for (const std::uint8_t offset : {0x00, 0x10, 0x2B}) {
      ExpectWholeFrame(reader, 2, {0x00, 0xB0, 0x00, offset, l});
    }
    ExpectWholeFrame(reader, 2, selectAid);
    ExpectWholeFrame(reader, 2, {0x00, 0xC0, 0x00, 0x00, l});
    ExpectWholeFrame(reader, 2, {0x80, 0xE2, 0x00, 0x00, l});
    ExpectWholeFrame(reader, 2, {0x00, 0xC0, 0x00, 0x00, l});
    ExpectWholeFrame(reader, 1, {0x00, 0xC0, 0x00, 0x00, l});
  }
  // ECHO up to the longest command a frame carries.
  for (std::size_t lc = 1; lc <= 250; ++lc) {
    Bytes echo = {0x80, 0xEE, 0x00, 0x00, static_cast<std::uint8_t>(lc)};
    echo.resize(5 + lc, 0x5A);
    EXPECT_EQ(ExpectWholeFrame(reader, 2, echo), 0x9000) << "Lc " << lc;
  }
}

TEST(SimulatedCardReader, AChallengeLongerThanAFrameHoldsGetsAWrongLengthStatus) {
  SimulatedCardReader reader;
  for (const std::uint8_t le : {0xFE, 0xFF}) {
    EXPECT_EQ(reader.HandleFrame(Frame(2, {0x00, 0x84, 0x00, 0x00, le})),
              (Bytes{0x02, 0x6C, 0xFD}));
  }
  EXPECT_EQ(ExpectWholeFrame(reader, 2, {0x00, 0x84, 0x00, 0x00, 0xFD}), 0x9000);
}

TEST(SimulatedCardReader, AnAtrTooLongForAFrameIsRefusedRatherThanWrapped) {
  SimulatedCardReader reader({.atr = Bytes(254, 0x3B)});
  EXPECT_EQ(reader.HandleFrame(Frame(1, {0x20, 0x00})), (Bytes{0x02, 0x6F, 0x00}));
}

}  // namespace
}  // namespace talven::sim
