// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The file-backed card through the exported functions, each test in a
// temporary current directory of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>

#include "talvenreader.h"
#include "tests/support/card_image.h"
#include "tests/support/file_card_fixture.h"
#include "tests/support/forwarding_platform.h"

namespace talven::testing {
namespace {

// "FILECARD" alone is refused even when "CardImage", the file its empty suffix would map to,
// exists.
TEST_F(FileCardTest, BarePrefixNeverOpensNorIsPresent) {
  EXPECT_EQ(Open("FILECARD"), 0u);
  EXPECT_EQ(StatusOf("FILECARD"), 200);
  WriteCardImage("CardImage");
  EXPECT_EQ(Open("FILECARD"), 0u);
  EXPECT_EQ(StatusOf("FILECARD"), 200);
}

// One truth for every name: with a valid image under every name below,
// GetReaderStatus reports 100 exactly when CT_open gives a reader whose
// ICC_reset delivers that image's ATR; otherwise 200.
TEST_F(FileCardTest, StatusAndOpenAgreeForEveryName) {
  const auto atr = TestAtr(5);
  for (const char* image : {"CardImage", "CardImage7", "CardImagex", "CardImage 7", "CardImage-5",
                            "CardImage-100", "CardImage+0", "CardImage07"}) {
    WriteCardImage(image, {.atr = atr});
  }
  // This suffix is 511 characters, past the 502-character limit tested further down.
  const std::string tooLong = "FILECARD7" + std::string(510, 'a');
  struct Case {
    const char* name;
    bool present;
  };
  // The suffix is appended to "CardImage" to name the file and is parsed as a number for the
  // handle. "FILECARD-100" gives handle 0, so it is absent even though its image exists.
  const Case cases[] = {
      {"FILECARD", false},    {"FILECARD7", true},     {"FILECARDx", true},
      {"FILECARD 7", true},   {"FILECARD-5", true},    {"FILECARD+0", true},
      {"FILECARD07", true},   {"FILECARD-100", false},  // handle 0
      {"FILECARD\\x", false}, {"FILECARD8", false},    {tooLong.c_str(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t status = StatusOf(c.name);
    const ReaderHandle handle = Open(c.name);
    // Reset runs only on a nonzero handle, so a refused open counts as not delivering.
    const bool delivers = handle != 0 && Reset(handle).Delivered() == atr;
    EXPECT_EQ(status, c.present ? 100 : 200);
    EXPECT_EQ(delivers, c.present);
    // Several names share a handle: FILECARDx and FILECARD+0 both give 100, and FILECARD7 and
    // FILECARD07 both give 107. Each one is closed before the next case opens its handle.
    if (handle != 0) CT_close(handle);
  }
}

// With no CardImage7, the open still succeeds on 107. The card reset answers 0x6200 and leaves the
// buffer untouched, while the terminal reset answers 0x9000.
TEST_F(FileCardTest, WithoutAnImageTheReaderOpensWithoutACard) {
  ASSERT_EQ(Open("FILECARD7"), 107u);
  const ResetOutcome reset = Reset(107);
  EXPECT_EQ(reset.sw, 0x6200u);
  EXPECT_TRUE(reset.Untouched());
  EXPECT_EQ(CT_reset(107), 0x9000u);
  EXPECT_EQ(StatusOf("FILECARD7"), 200);
  EXPECT_EQ(CT_close(107), 0);
}

TEST_F(FileCardTest, AValidImageDeliversItsAtrWhenItFits) {
  const auto atr = TestAtr(11);
  WriteCardImage("CardImage7", {.atr = atr});
  ASSERT_EQ(Open("FILECARD7"), 107u);
  EXPECT_EQ(StatusOf("FILECARD7"), 100);
  EXPECT_EQ(CT_reset(107), 0x9000u);

  // The capacity goes in as the caller's length byte. The ATR is 11 bytes, so 11, 12 and 255 all
  // hold it.
  for (std::uint8_t capacity : {11, 12, 255}) {
    const ResetOutcome reset = Reset(107, capacity);
    EXPECT_EQ(reset.sw, 0x9000u) << int{capacity};
    EXPECT_EQ(reset.Delivered(), atr) << int{capacity};
    EXPECT_TRUE(reset.NothingPastTheAtr()) << int{capacity};
  }
  // One byte too few: neither the byte nor the buffer tells anything.
  for (std::uint8_t capacity : {10, 0}) {
    const ResetOutcome tooSmall = Reset(107, capacity);
    EXPECT_EQ(tooSmall.sw, 0x6180u) << int{capacity};
    EXPECT_TRUE(tooSmall.Untouched()) << int{capacity};
  }
}

// No APDU goes anywhere, with a card or without: a command that a hardware
// reader would send ends as one that got no answer there (length byte 0),
// and one that a hardware reader refuses is refused the same way, with
// nothing touched.
TEST_F(FileCardTest, TransmitExchangesNothingAndEndsAsAnyReaderWould) {
  // 107 has an image and 108 has none, and both must answer alike.
  WriteCardImage("CardImage7");
  ASSERT_EQ(Open("FILECARD7"), 107u);
  ASSERT_EQ(Open("FILECARD8"), 108u);
  struct TransmitCase {
    const char* what;
    std::uint32_t commandLength;
    bool nullCommand;
    std::uint32_t sw;
    std::uint8_t lengthAfter;  // the capacity, 33, when untouched
  };
  // The array is 300 bytes, so every length tried stays inside it. Only the first 7 bytes hold a
  // command.
  const std::uint8_t apdu[300] = {0x00, 0xA4, 0x04, 0x00, 0x02, 0x3F, 0x00};
  for (ReaderHandle handle : {107u, 108u}) {
    for (const TransmitCase& c : {
             // Lengths 7 and 255 end with the length byte at 0. Lengths 0, 300 and 0x107 keep the
             // capacity 33. 0x107 would become a plausible 7 if only its low byte were taken.
             TransmitCase{"a command", 7, false, 0xFFFF, 0},
             TransmitCase{"the longest command", 255, false, 0xFFFF, 0},
             TransmitCase{"length 0", 0, false, 0xFFFF, 33},
             TransmitCase{"length 300", 300, false, 0xFFFF, 33},
             TransmitCase{"length 0x107, 7 in its low bits", 0x107, false, 0xFFFF, 33},
             TransmitCase{"no command", 7, true, 0x6201, 33},
         }) {
      SCOPED_TRACE(std::string(c.what) + " on " + std::to_string(handle));
      std::uint8_t length = 33;
      std::array<std::uint8_t, 64> response{};
      // The response is pre-filled with 0xEE, and the all_of check below shows that no case writes
      // a byte of it.
      response.fill(0xEE);
      EXPECT_EQ(ICC_tsi_api(handle, c.commandLength, c.nullCommand ? nullptr : apdu, &length,
                            response.data()),
                c.sw);
      EXPECT_EQ(length, c.lengthAfter);
      EXPECT_TRUE(std::all_of(response.begin(), response.end(), [](auto b) { return b == 0xEE; }));
    }
    // With a command, null output pointers give 0x6201. With length 0 and every pointer null, the
    // answer is 0xFFFF, so the zero length decides the result ahead of the null pointers.
    EXPECT_EQ(ICC_tsi_api(handle, 7, apdu, nullptr, nullptr), 0x6201u);
    EXPECT_EQ(ICC_tsi_api(handle, 0, nullptr, nullptr, nullptr), 0xFFFFu);
  }
}

// The length field is two bytes read big-endian, and only 1 to 100 is accepted. Status is 100 in
// every case, so presence depends only on the file.
TEST_F(FileCardTest, AtrLengthMustBeFrom1To100ReadBigEndian) {
  struct LengthCase {
    std::uint16_t declared;
    bool accepted;
  };
  // 0x0100 is 256: read little-endian it would pass as 1.
  for (const LengthCase c : {LengthCase{0, false}, LengthCase{1, true}, LengthCase{100, true},
                             LengthCase{101, false}, LengthCase{256, false}}) {
    SCOPED_TRACE(c.declared);
    const auto atr = TestAtr(c.declared);
    WriteCardImage("CardImage7", {.atr = atr});
    EXPECT_EQ(StatusOf("FILECARD7"), 100);
    const ReaderHandle handle = Open("FILECARD7");
    if (!c.accepted) {
      EXPECT_EQ(handle, 0u);
      continue;
    }
    ASSERT_EQ(handle, 107u);
    // The capacity equals the declared length, so the ATR exactly fills the buffer.
    const ResetOutcome reset = Reset(107, static_cast<std::uint8_t>(c.declared));
    EXPECT_EQ(reset.sw, 0x9000u);
    EXPECT_EQ(reset.Delivered(), atr);
    EXPECT_EQ(CT_close(107), 0);
  }
}

// A wrong file size makes the open fail, but status still reports 100 because the file is there.
TEST_F(FileCardTest, AnImageOfAnyOtherSizeIsRefusedYetPresent) {
  for (std::size_t size :
       {kCardImageSize - 1, kCardImageSize + 1, std::size_t{13}, std::size_t{0}}) {
    SCOPED_TRACE(size);
    WriteCardImage("CardImage7", {.size = size});
    EXPECT_EQ(Open("FILECARD7"), 0u);
    EXPECT_EQ(StatusOf("FILECARD7"), 100);
  }
}

// The handle is the suffix's number plus 100. Leading white space is skipped, one sign is allowed
// and trailing characters are ignored. A suffix with no number, such as "x" or "+-5", counts as 0
// and gives 100. Large numbers wrap: 12345678901 - 2·2^32 = 3755744309, plus 100 is 3755744409.
TEST_F(FileCardTest, HandleIsTheCardNumberPlus100Modulo2To32) {
  struct NumberCase {
    std::string name;
    ReaderHandle handle;
  };
  const NumberCase cases[] = {
      {"FILECARDx", 100},
      {"FILECARD-5", 95},
      {"FILECARD5", 105},
      {"FILECARD05", 105},
      {"FILECARD+5", 105},
      {"FILECARD5x", 105},
      {"FILECARD12ab", 112},
      {"FILECARD \t\n\v\f\r7", 107},
      {"FILECARD7 8", 107},
      {"FILECARD+-5", 100},
      {"FILECARD-", 100},
      {"FILECARDx7", 100},
      {"FILECARD2147483648", 2147483748u},
      // Beyond 32 bits the number wraps; it does not saturate.
      {"FILECARD4294967297", 101},
      {"FILECARD12345678901", 3755744409u},
      {"FILECARD-12345678901", 539223087u},
      {"FILECARD" + std::string(502, '1'), 3340530219u},
  };
  // Each handle is closed, because several cases share one (105 appears four times).
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CT_open(c.name.c_str()), c.handle);
    EXPECT_EQ(CT_close(c.handle), 0);
  }
}

// Absent as well: the status agrees with the open.
TEST_F(FileCardTest, AHandleOf0FailsEvenWithAValidImage) {
  // -100 + 100 = 0, and 4294967196 + 100 = 2^32 wraps to 0, so both names give handle 0 and are
  // refused despite their images.
  WriteCardImage("CardImage-100");
  WriteCardImage("CardImage4294967196");
  for (const char* name : {"FILECARD-100", "FILECARD4294967196"}) {
    EXPECT_EQ(Open(name), 0u) << name;
    EXPECT_EQ(StatusOf(name), 200) << name;
  }
  EXPECT_EQ(CT_close(0), -1);
}

// "FILECARD7" looks for CardImage7, which is absent, so its status is 200. "FILECARD 7" parses as
// 7 but keeps the space in the file name it reads.
TEST_F(FileCardTest, WhiteSpaceCountsForTheNumberAndStaysInTheFileName) {
  const auto atr = TestAtr(8);
  WriteCardImage("CardImage 7", {.atr = atr});
  EXPECT_EQ(StatusOf("FILECARD7"), 200);
  ASSERT_EQ(Open("FILECARD 7"), 107u);
  const ResetOutcome reset = Reset(107);
  EXPECT_EQ(reset.sw, 0x9000u);
  EXPECT_EQ(reset.Delivered(), atr);
}

// A directory of that name counts as present, yet cannot serve as an image, so the open is
// refused.
TEST_F(FileCardTest, ADirectoryOfTheImageNameIsPresentButNoCard) {
  std::filesystem::create_directory("CardImage7");
  EXPECT_EQ(StatusOf("FILECARD7"), 100);
  EXPECT_EQ(Open("FILECARD7"), 0u);
}

// Removing the file after open makes the next reset fail with 0x6180 and the status fall to 200.
// Writing it again lets the following reset succeed, because each reset rereads the file.
TEST_F(FileCardTest, AnImageRemovedAfterOpenIsUnreadable) {
  WriteCardImage("CardImage7");
  ASSERT_EQ(Open("FILECARD7"), 107u);
  std::filesystem::remove("CardImage7");
  const ResetOutcome reset = Reset(107);
  EXPECT_EQ(reset.sw, 0x6180u);
  EXPECT_TRUE(reset.Untouched());
  EXPECT_EQ(StatusOf("FILECARD7"), 200);
  // The reader still has its card: the file is read again when it returns.
  WriteCardImage("CardImage7");
  EXPECT_EQ(Reset(107).sw, 0x9000u);
}

// The first rewrite holds a 2-byte length field plus a 5-byte ATR, a 7-byte file. It is shorter
// than kCardImageSize but holds a whole record, so the reset accepts it.
TEST_F(FileCardTest, EachResetReadsTheRecordAsTheFileHoldsItNow) {
  WriteCardImage("CardImage7");
  ASSERT_EQ(Open("FILECARD7"), 107u);

  // The size is tested only at Open: a short file with a whole record is read.
  const auto shortAtr = TestAtr(5, 2);
  WriteCardImage("CardImage7", {.atr = shortAtr, .size = 7});
  ResetOutcome reset = Reset(107);
  EXPECT_EQ(reset.sw, 0x9000u);
  EXPECT_EQ(reset.Delivered(), shortAtr);

  const auto longAtr = TestAtr(100, 3);
  WriteCardImage("CardImage7", {.atr = longAtr});
  reset = Reset(107);
  EXPECT_EQ(reset.sw, 0x9000u);
  EXPECT_EQ(reset.Delivered(), longAtr);

  struct Broken {
    const char* what;
    CardImage image;
  };
  // "ATR cut short" declares 11 bytes but leaves only 10 after the 2-byte length field.
  const Broken broken[] = {
      {"length 0", {.declaredLength = 0}},
      {"length 101", {.atr = TestAtr(101)}},
      {"length 256", {.atr = TestAtr(256)}},
      {"ATR cut short", {.atr = TestAtr(11), .size = 2 + 10}},
      {"length field cut short", {.size = 1}},
      {"empty file", {.size = 0}},
  };
  // Each broken record gives 0x6180 with nothing written.
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.what);
    WriteCardImage("CardImage7", b.image);
    reset = Reset(107);
    EXPECT_EQ(reset.sw, 0x6180u);
    EXPECT_TRUE(reset.Untouched());
  }
}

// Status sees the new image at once, but the reset still answers 0x6200 until the reader is closed
// and opened again. Whether there is a card is settled at open.
TEST_F(FileCardTest, AnImageCreatedAfterOpenCountsOnlyFromTheNextOpen) {
  ASSERT_EQ(Open("FILECARD7"), 107u);
  WriteCardImage("CardImage7");
  EXPECT_EQ(StatusOf("FILECARD7"), 100);
  EXPECT_EQ(Reset(107).sw, 0x6200u);
  EXPECT_EQ(CT_close(107), 0);
  ASSERT_EQ(Open("FILECARD7"), 107u);
  EXPECT_EQ(Reset(107).sw, 0x9000u);
}

// A null length or a null buffer gets 0x6180 on either handle, and the length byte and buffer keep
// their values.
TEST_F(FileCardTest, IccResetRefusesNullPointersWithOrWithoutACard) {
  WriteCardImage("CardImage7");
  ASSERT_EQ(Open("FILECARD7"), 107u);
  ASSERT_EQ(Open("FILECARD8"), 108u);
  for (ReaderHandle handle : {107u, 108u}) {
    SCOPED_TRACE(handle);
    std::uint8_t length = 255;
    std::array<std::uint8_t, 255> atr{};
    EXPECT_EQ(ICC_reset(handle, nullptr, atr.data()), 0x6180u);
    EXPECT_EQ(ICC_reset(handle, &length, nullptr), 0x6180u);
    EXPECT_EQ(ICC_reset(handle, nullptr, nullptr), 0x6180u);
    EXPECT_EQ(length, 255);
    EXPECT_EQ(atr, (std::array<std::uint8_t, 255>{}));
  }
}

// Each of these names would reach an existing file if its separator were let through. "FILECARD7/"
// would point at CardImage7/.
TEST_F(FileCardTest, ASuffixWithAPathSeparatorDesignatesNoImage) {
  // Valid images where the names would lead if separators were let through:
  // CardImage/x, and CardImage\x (the same file on Windows, a name with a
  // backslash in this directory elsewhere).
  std::filesystem::create_directory("CardImage");
  WriteCardImage("CardImage/x");
  WriteCardImage("CardImage\\x");
  WriteCardImage("CardImage7");
  for (const char* name : {"FILECARD/x", "FILECARD\\x", "FILECARD7/", "FILECARD/../CardImage7"}) {
    EXPECT_EQ(Open(name), 0u) << name;
    EXPECT_EQ(StatusOf(name), 200) << name;
  }
}

// "7" plus 501 letters is a 502-character suffix: it opens as 107, since the letters are ignored,
// but has no file, so its status is 200. Suffixes of 503 characters or more are refused.
TEST_F(FileCardTest, ASuffixLongerThan502CharactersDesignatesNoImage) {
  const std::string longest = "FILECARD7" + std::string(501, 'a');
  EXPECT_EQ(Open(longest.c_str()), 107u);
  EXPECT_EQ(StatusOf(longest.c_str()), 200);
  for (std::size_t length : {503, 504, 512, 10000}) {
    const std::string name = "FILECARD7" + std::string(length - 1, 'a');
    EXPECT_EQ(Open(name.c_str()), 0u) << length;
    EXPECT_EQ(StatusOf(name.c_str()), 200) << length;
  }
}

// Counts the card-image files that are open at any moment.
class FileCountingPlatform : public ForwardingPlatform {
 public:
  // Only successful opens are counted, while every close is counted, so StillOpen is opens minus
  // closes.
  Status OpenFileForRead(const char* path, platform::FileHandle* file) override {
    const Status status = ForwardingPlatform::OpenFileForRead(path, file);
    if (status == Status::kOk) ++opened_;
    return status;
  }
  Status CloseFile(platform::FileHandle file) override {
    ++closed_;
    return ForwardingPlatform::CloseFile(file);
  }
  int Opened() const { return opened_; }
  int StillOpen() const { return opened_ - closed_; }

 private:
  int opened_ = 0;
  int closed_ = 0;
};

TEST_F(FileCardTest, NoFileStaysOpenAfterAnyCall) {
  FileCountingPlatform files;
  // files is declared before override, so it outlives the override that points at it.
  const platform::ScopedPlatformOverride override(files);

  const CardImage refusedAtOpen[] = {
      {.size = kCardImageSize - 1}, {.declaredLength = 0}, {.atr = TestAtr(101)}, {.size = 1}};
  for (const CardImage& image : refusedAtOpen) {
    WriteCardImage("CardImage7", image);
    EXPECT_EQ(Open("FILECARD7"), 0u);
    EXPECT_EQ(files.StillOpen(), 0);
  }

  WriteCardImage("CardImage7");
  ASSERT_EQ(Open("FILECARD7"), 107u);
  EXPECT_EQ(files.StillOpen(), 0);
  EXPECT_EQ(Reset(107).sw, 0x9000u);
  EXPECT_EQ(Reset(107, 10).sw, 0x6180u);
  EXPECT_EQ(files.StillOpen(), 0);
  for (const CardImage& image :
       {CardImage{.declaredLength = 0}, CardImage{.atr = TestAtr(101)}, CardImage{.size = 5}}) {
    WriteCardImage("CardImage7", image);
    EXPECT_EQ(Reset(107).sw, 0x6180u);
    EXPECT_EQ(files.StillOpen(), 0);
  }
  // The total is 4 refused opens, 1 good open, 2 resets (one with capacity 10) and 3 broken
  // resets, each opening the file once: 10 in all.
  EXPECT_EQ(files.Opened(), 4 + 1 + 2 + 3);
}

}  // namespace
}  // namespace talven::testing
