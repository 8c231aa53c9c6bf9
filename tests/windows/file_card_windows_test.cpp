// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// On Windows a colon names a drive or a stream of a file: a suffix with one
// designates no card image.
#include <gtest/gtest.h>

#include "talvenreader.h"
#include "tests/support/card_image.h"
#include "tests/support/file_card_fixture.h"

namespace talven::testing {
namespace {

TEST_F(FileCardTest, AColonDesignatesNoImage) {
  WriteCardImage("CardImage");
  WriteCardImage("CardImage7");
  for (const char* name : {"FILECARD7:x", "FILECARD:x", "FILECARD7:"}) {
    EXPECT_EQ(Open(name), 0u) << name;
    EXPECT_EQ(StatusOf(name), 200) << name;
  }
}

}  // namespace
}  // namespace talven::testing
