// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// One trace line: its time stamp, names that cannot break or fake a line, and
// bytes that do not fit.
#include "trace/trace_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace talven::trace {
namespace {

using namespace std::chrono;

// A fixed instant makes the stamp exact; the 234 ms check that milliseconds come out with three
// digits.
const system_clock::time_point kNoon = sys_days{2026y / 12 / 17} + 12h + 5min + 1s + 234ms;

// Finish gives the line's text as a span of chars, which is copied here so it can be compared as a
// string.
std::string Finished(Line& line) {
  const std::span<const char> text = line.Finish();
  return std::string(text.begin(), text.end());
}

TEST(TraceLine, StartsWithTheTimeInUtcAndEndsWithOneNewline) {
  Line line(kNoon);
  // Each byte from Hex is written after a space as two uppercase digits.
  line.Text("reader ").Number(5).Text(" sent").Hex(std::vector<std::uint8_t>{0x01, 0x00, 0xFF});
  EXPECT_EQ(Finished(line), "talven 2026-12-17T12:05:01.234Z reader 5 sent 01 00 FF\n");
  // Month, day, hour, minute and second are padded to two digits and milliseconds to three, as in
  // 01-02T03:04:05.006. A line with no content still has the space after the stamp.
  Line early(sys_days{2026y / 1 / 2} + 3h + 4min + 5s + 6ms);
  EXPECT_EQ(Finished(early), "talven 2026-01-02T03:04:05.006Z \n");
}

TEST(TraceLine, QuotesNamesSoThatNoneBreaksOrFakesALine) {
  struct Case {
    const char* name;
    std::string quoted;
  };
  // The name runs 50 characters past kMaxQuoted.
  const std::string longName(Line::kMaxQuoted + 50, 'a');
  // Printable ASCII stays as it is, while backslash, quote, control bytes and bytes from 0x7F up
  // become \xHH in uppercase, so no name can end the quotes or the line early. Overlong names are
  // cut to kMaxQuoted characters with "..." after the closing quote, and a null name shows as
  // (null) without quotes.
  const Case cases[] = {
      {"/dev/ttyUSB0", "\"/dev/ttyUSB0\""},
      {"\\\\.\\COM12", R"("\x5C\x5C.\x5CCOM12")"},
      {"a\nb\"c", R"("a\x0Ab\x22c")"},
      {"\x7F\x80\xFF", R"("\x7F\x80\xFF")"},
      {longName.c_str(), "\"" + std::string(Line::kMaxQuoted, 'a') + "\"..."},
      {nullptr, "(null)"},
  };
  for (const Case& c : cases) {
    Line line(kNoon);
    line.Quoted(c.name);
    EXPECT_EQ(Finished(line), "talven 2026-12-17T12:05:01.234Z " + c.quoted + "\n");
  }
}

TEST(TraceLine, BytesBeyondTheBufferAreCutWithTheirCount) {
  const std::vector<std::uint8_t> many(5000, 0xAB);
  Line line(kNoon);
  // 5000 bytes need far more room than kCapacity; Hex stops where the line is full and ends with "
  // ... (5000 bytes)", giving the full count.
  line.Text("received").Hex(many);
  const std::string text = Finished(line);
  EXPECT_LE(text.size(), Line::kCapacity);
  EXPECT_TRUE(text.ends_with(" AB ... (5000 bytes)\n")) << text.substr(text.size() - 40);
  // The only newline is the final one.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  // Text after a full line is dropped, the newline is not.
  line.Text(std::string(Line::kCapacity, 'x'));
  Line full(kNoon);
  full.Text(std::string(2 * Line::kCapacity, 'x'));
  const std::string fullText = Finished(full);
  // Oversized text is cut so that the line is exactly kCapacity long, with the newline kept as its
  // last character.
  EXPECT_EQ(fullText.size(), Line::kCapacity);
  EXPECT_EQ(fullText.back(), '\n');
}

}  // namespace
}  // namespace talven::trace
