// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/card_image.h"

#include <gtest/gtest.h>

#include "tools/talven/errors.h"

namespace talven::tool {
namespace {

// Bytes 0 and 1 hold the ATR length, high byte first, and the ATR starts at byte 2; lengths 0 and
// 101 are refused with a ToolError.
TEST(CardImageTest, MakesImagesForAtrsOfOneTo100Bytes) {
  const std::vector<std::uint8_t> atr = {0x3B, 0x00};
  const auto image = MakeCardImage(atr);
  ASSERT_EQ(image.size(), kCardImageSize);
  EXPECT_EQ(image[0], 0x00);
  EXPECT_EQ(image[1], 0x02);
  EXPECT_EQ(image[2], 0x3B);
  EXPECT_EQ(CheckCardImage(image, image.size()).atr, atr);
  EXPECT_TRUE(CheckCardImage(image, image.size()).problems.empty());

  EXPECT_EQ(MakeCardImage(std::vector<std::uint8_t>(100, 0x3B))[1], 100);
  EXPECT_THROW(MakeCardImage({}), ToolError);
  EXPECT_THROW(MakeCardImage(std::vector<std::uint8_t>(101, 0x3B)), ToolError);
}

TEST(CardImageTest, RefusesWhatTheLibraryRefuses) {
  auto image = MakeCardImage(std::vector<std::uint8_t>{0x3B, 0x00});
  // The size passed is checked against kCardImageSize, so one byte short or over each gives
  // exactly one problem.
  EXPECT_EQ(CheckCardImage(image, kCardImageSize - 1).problems.size(), 1u);
  EXPECT_EQ(CheckCardImage(image, kCardImageSize + 1).problems.size(), 1u);
  // Lengths 0, 0x0065 (101) and 0x0100 (256) all fall outside 1 to 100, so no ATR comes back and
  // the one problem names the ATR length.
  for (const auto& [high, low] :
       {std::pair{0x00, 0x00}, std::pair{0x00, 0x65}, std::pair{0x01, 0x00}}) {
    image[0] = static_cast<std::uint8_t>(high);
    image[1] = static_cast<std::uint8_t>(low);
    const CardImageCheck check = CheckCardImage(image, image.size());
    EXPECT_TRUE(check.atr.empty());
    ASSERT_EQ(check.problems.size(), 1u);
    EXPECT_NE(check.problems[0].find("ATR length"), std::string::npos) << check.problems[0];
  }
  // A single byte cannot even hold the two length bytes.
  EXPECT_FALSE(CheckCardImage(std::vector<std::uint8_t>{0x00}, 1).problems.empty());
}

TEST(CardImageTest, NamesTheReaderThatOpensAnImage) {
  // The name keeps what follows "CardImage" after any directories; with nothing after it, or
  // without that prefix, it is empty.
  EXPECT_EQ(FileCardNameFor("CardImage7"), "FILECARD7");
  EXPECT_EQ(FileCardNameFor("/tmp/x/CardImage_a"), "FILECARD_a");
  EXPECT_EQ(FileCardNameFor("CardImage"), "");
  EXPECT_EQ(FileCardNameFor("card.img"), "");
}

}  // namespace
}  // namespace talven::tool
