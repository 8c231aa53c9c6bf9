// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The registry as the exported functions show it, with file-backed cards as
// readers that really open.
#include <gtest/gtest.h>

#include <filesystem>

#include "talvenreader.h"
#include "tests/support/card_image.h"
#include "tests/support/file_card_fixture.h"

namespace talven::testing {
namespace {

using RegistryExports = FileCardTest;

TEST_F(RegistryExports, TheSameCardOpenedTwiceIsClosedNewestFirst) {
  // The first reader finds a card, the second (after the image went) none,
  // so ICC_reset tells which of the two the handle reaches.
  WriteCardImage("CardImage7");
  ASSERT_EQ(Open("FILECARD7"), 107u);
  std::filesystem::remove("CardImage7");
  ASSERT_EQ(Open("FILECARD7"), 107u);
  WriteCardImage("CardImage7");

  EXPECT_EQ(Reset(107).sw, 0x6200u);
  EXPECT_EQ(CT_close(107), 0);
  EXPECT_EQ(Reset(107).sw, 0x9000u);
  EXPECT_EQ(CT_close(107), 0);
  EXPECT_EQ(CT_close(107), -1);
  EXPECT_EQ(Reset(107).sw, 0x6201u);
  EXPECT_EQ(CT_reset(107), 0x6201u);
}

// Two spellings of one number are two names, with two card-image files: they
// would share the handle 105, so the second is refused while the first is open.
TEST_F(RegistryExports, SpellingsOfOneNumberNeverShareTheHandle) {
  const auto atr5 = TestAtr(6, 5);
  const auto atr05 = TestAtr(9, 6);
  WriteCardImage("CardImage5", {.atr = atr5});
  WriteCardImage("CardImage05", {.atr = atr05});
  ASSERT_EQ(Open("FILECARD5"), 105u);
  EXPECT_EQ(Open("FILECARD05"), 0u);

  EXPECT_EQ(Reset(105).Delivered(), atr5);
  EXPECT_EQ(CT_close(105), 0);
  ASSERT_EQ(Open("FILECARD05"), 105u);
  EXPECT_EQ(Reset(105).Delivered(), atr05);
  EXPECT_EQ(CT_close(105), 0);
  EXPECT_EQ(CT_close(105), -1);
}

TEST_F(RegistryExports, CloseTwiceAnswers0ThenMinus1) {
  ASSERT_EQ(Open("FILECARD1"), 101u);
  EXPECT_EQ(CT_close(101), 0);
  EXPECT_EQ(CT_close(101), -1);
}

TEST_F(RegistryExports, ReadersOfOtherHandlesAreNotReached) {
  ASSERT_EQ(Open("FILECARD1"), 101u);
  EXPECT_EQ(CT_close(102), -1);
  EXPECT_EQ(CT_reset(0x10065), 0x6201u);  // equal low 16 bits, other high bits
  EXPECT_EQ(CT_reset(101), 0x9000u);
}

TEST_F(RegistryExports, GetReaderStatusIgnoresWhetherTheReaderIsOpen) {
  WriteCardImage("CardImage7");
  for (const char* name : {"FILECARD7", "FILECARD8"}) {
    SCOPED_TRACE(name);
    const std::int32_t closed = StatusOf(name);
    const ReaderHandle handle = Open(name);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(StatusOf(name), closed);
    EXPECT_EQ(CT_close(handle), 0);
    EXPECT_EQ(StatusOf(name), closed);
  }
  EXPECT_EQ(StatusOf("FILECARD7"), 100);
  EXPECT_EQ(StatusOf("FILECARD8"), 200);
}

}  // namespace
}  // namespace talven::testing
