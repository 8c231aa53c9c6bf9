// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// On POSIX systems a colon is an ordinary character of a file name.
#include <gtest/gtest.h>

#include "talvenreader.h"
#include "tests/support/card_image.h"
#include "tests/support/file_card_fixture.h"

namespace talven::testing {
namespace {

TEST_F(FileCardTest, AColonIsPartOfTheImageName) {
  const auto atr = TestAtr(4);
  WriteCardImage("CardImage7:x", {.atr = atr});
  EXPECT_EQ(StatusOf("FILECARD7:x"), 100);
  ASSERT_EQ(Open("FILECARD7:x"), 107u);
  EXPECT_EQ(Reset(107).Delivered(), atr);
}

}  // namespace
}  // namespace talven::testing
