// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/hex.h"

#include <gtest/gtest.h>

#include "tools/talven/apdu.h"
#include "tools/talven/errors.h"

namespace talven::tool {
namespace {

// Spaces, tabs and colons may stand between bytes and around the text, and either case of hex
// digit is read.
TEST(HexTest, AcceptsSpacesColonsAndEitherCase) {
  const struct {
    const char* text;
    Bytes bytes;
  } cases[] = {
      {"", {}},
      {"00A40400", {0x00, 0xA4, 0x04, 0x00}},
      {"00 a4 04 00", {0x00, 0xA4, 0x04, 0x00}},
      {"00:A4:04:00", {0x00, 0xA4, 0x04, 0x00}},
      {"  00\tA4 :04  ", {0x00, 0xA4, 0x04}},
      {"fF", {0xFF}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHex(c.text), c.bytes) << c.text;
}

TEST(HexTest, RefusesMalformedTextWithAReason) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"00A", "odd number of hex digits (3)"}, {"0G", "'G' is not a hex digit (column 2)"},
      {"0x00", "'x' is not a hex digit"},      {"0 0", "a separator splits a byte at column 2"},
      {"00,11", "',' is not a hex digit"},     {"00\x01", "byte 01 is not a hex digit"},
  };
  // Each text must throw a ToolError with the usage exit code; only a part of the message is
  // compared, so the full one may say more, and columns count from 1.
  for (const auto& c : cases) {
    try {
      ParseHex(c.text);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const ToolError& error) {
      EXPECT_EQ(error.ExitCode(), kExitUsage);
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
}

TEST(HexTest, WritesHexAndPrintableText) {
  const Bytes bytes = {0x00, 0x41, 0x7E, 0x7F, 0xFF};
  EXPECT_EQ(ToHex(bytes), "00 41 7E 7F FF");
  EXPECT_EQ(ToHex(bytes, ""), "00417E7FFF");
  // Bytes outside 0x20 to 0x7E show as '.', so 00, 7F and FF each become a dot.
  EXPECT_EQ(ToPrintable(bytes), ".A~..");
  // A 16-bit word is written as "0x" and four uppercase digits.
  EXPECT_EQ(HexWord(0x6A82), "0x6A82");
}

TEST(ApduTest, TakesFourTo255Bytes) {
  EXPECT_EQ(ParseApdu("00 84 00 00").size(), 4u);
  // 510 'A' characters parse to 255 bytes of AA, the most taken; 512 give 256 and are refused, as
  // are three bytes and none.
  EXPECT_EQ(ParseApdu(std::string(255 * 2, 'A')).size(), 255u);
  EXPECT_THROW(ParseApdu(std::string(256 * 2, 'A')), ToolError);
  EXPECT_THROW(ParseApdu("00 84 00"), ToolError);
  EXPECT_THROW(ParseApdu(""), ToolError);
}

}  // namespace
}  // namespace talven::tool
