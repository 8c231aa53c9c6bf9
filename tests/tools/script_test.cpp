// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/script.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tools/talven/errors.h"

namespace talven::tool {
namespace {

// Gives ParseScript a stream over a literal script.
std::vector<ScriptLine> Parse(const std::string& text) {
  std::istringstream in(text);
  return ParseScript(in);
}

TEST(ScriptTest, ReadsApdusCommentsAndExpectedStatusWords) {
  const auto lines = Parse(
      "# a comment\n"
      "\n"
      "00 A4 04 00 07 A0 00 00 07 77 54 52   = 9000  # select\n"
      "00:84:00:00:08=61xx\r\n"
      "80 EE 00 00 01 41\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].number, 3);
  EXPECT_EQ(lines[0].apdu.size(), 12u);
  ASSERT_TRUE(lines[0].expected);
  EXPECT_TRUE(lines[0].expected->Matches(0x9000));
  EXPECT_FALSE(lines[0].expected->Matches(0x9001));
  // xx in the pattern accepts any low byte, so 61xx matches 6110 but 6210 does not.
  EXPECT_TRUE(lines[1].expected->Matches(0x6110));
  EXPECT_FALSE(lines[1].expected->Matches(0x6210));
  // The value is matched as a whole, so 0x16110 fails even though its low 16 bits are 6110.
  EXPECT_FALSE(lines[1].expected->Matches(0x16110));
  // A line without "=" has no expected status word.
  EXPECT_FALSE(lines[2].expected);
}

TEST(ScriptTest, NamesEveryBadLine) {
  try {
    // Each of the four lines has a different fault. One ToolError is thrown that names every bad
    // line by number, not only the first.
    Parse("00 A4 04\n00 84 00 00 08 = 90\n00 84 00 00 08 = 9g00\n00 84 00 00 0\n");
    FAIL() << "accepted";
  } catch (const ToolError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("line 1: APDU too short"), std::string::npos) << message;
    EXPECT_NE(message.find("line 2: expected status word \"90\" must have 4 hex digits"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("line 3: expected status word \"9g00\": 'g'"), std::string::npos)
        << message;
    EXPECT_NE(message.find("line 4: malformed hex"), std::string::npos) << message;
  }
  // A script with no APDU line at all is rejected as well.
  EXPECT_THROW(Parse("# nothing\n\n"), ToolError);
}

}  // namespace
}  // namespace talven::tool
