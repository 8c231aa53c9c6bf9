// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A file-backed card whose images lie in a directory of its own, not in the
// current directory: what a host with many threads (a PC/SC daemon) uses.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "filecard/file_card_reader.h"
#include "tests/support/answer_printer.h"
#include "tests/support/card_image.h"
#include "tests/support/temporary_directory.h"

namespace talven::testing {
namespace {

class FileCardDirectoryTest : public ::testing::Test {
 protected:
  FileCardDirectoryTest() {
    std::filesystem::create_directory(current_.Path() / "images");
    images_ = (current_.Path() / "images").string();
  }

  ScopedTemporaryDirectory current_;
  std::string images_;
};

TEST_F(FileCardDirectoryTest, ReadsTheImageFromItsDirectoryNotTheCurrentOne) {
  const auto own = TestAtr(9, 1);
  WriteCardImage(images_ + "/CardImage4", {.atr = own});
  WriteCardImage("CardImage4", {.atr = TestAtr(12, 2)});  // the same name in the current directory

  FileCardReader reader(images_);
  EXPECT_EQ(reader.QueryStatus("FILECARD4"), Presence::kPresent);
  ASSERT_EQ(reader.Open("FILECARD4"), 104u);

  std::array<std::uint8_t, 255> atr{};
  std::uint8_t length = atr.size();
  EXPECT_EQ(reader.ResetCard(&length, atr.data()), Answer::Success());
  EXPECT_EQ(std::vector<std::uint8_t>(atr.begin(), atr.begin() + length), own);

  // Removed from its directory: absent and unreadable, whatever the current directory holds.
  std::filesystem::remove(images_ + "/CardImage4");
  EXPECT_EQ(reader.QueryStatus("FILECARD4"), Presence::kAbsent);
  EXPECT_EQ(reader.ResetCard(&length, atr.data()), Answer::Failure(Fault::kCardImageError));
  EXPECT_TRUE(reader.Close());
}

TEST_F(FileCardDirectoryTest, KeepsTheNameRulesAndMissesWhatItsDirectoryLacks) {
  WriteCardImage("CardImage5");  // only in the current directory
  FileCardReader reader(images_);
  EXPECT_EQ(reader.QueryStatus("FILECARD5"), Presence::kAbsent);
  // A suffix that leaves the directory still designates no image.
  EXPECT_EQ(reader.QueryStatus("FILECARD../CardImage5"), Presence::kAbsent);
  EXPECT_EQ(FileCardReader(images_).Open("FILECARD../CardImage5"), 0u);

  // Opened without an image there: a reader with no card.
  ASSERT_EQ(reader.Open("FILECARD5"), 105u);
  std::array<std::uint8_t, 255> atr{};
  std::uint8_t length = atr.size();
  EXPECT_EQ(reader.ResetCard(&length, atr.data()), Answer::Failure(Fault::kNoCard));
}

}  // namespace
}  // namespace talven::testing
