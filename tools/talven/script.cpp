// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/script.h"

#include "tools/talven/apdu.h"
#include "tools/talven/errors.h"

namespace talven::tool {
namespace {

// Spaces, tabs and carriage returns are stripped from both ends, so lines ending in CRLF parse
// too; a line of blanks only gives an empty string.
std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Spaces and colons are skipped. Each x keeps its nibble out of the mask, so "6Cxx" gives value
// 0x6C00 and mask 0xFF00, and "90:00" gives 0x9000 and 0xFFFF.
ExpectedStatusWord ParseExpected(const std::string& text) {
  ExpectedStatusWord expected;
  expected.text = text;
  expected.mask = 0;
  int digits = 0;
  for (const char c : text) {
    if (c == ' ' || c == ':') continue;
    // A fifth digit ends the loop with the count at 5, which the check below rejects.
    if (++digits > 4) break;
    expected.value = static_cast<std::uint16_t>(expected.value << 4);
    expected.mask = static_cast<std::uint16_t>(expected.mask << 4);
    if (c == 'x' || c == 'X') continue;
    const int value = HexDigitValue(c);
    if (value < 0) {
      throw InputError("expected status word \"" + text + "\": '" + std::string(1, c) +
                       "' is neither a hex digit nor x");
    }
    expected.value |= static_cast<std::uint16_t>(value);
    expected.mask |= 0x0F;
  }
  if (digits != 4) {
    throw InputError("expected status word \"" + text + "\" must have 4 hex digits (x for any)");
  }
  return expected;
}

}  // namespace

// On each line, text from '#' on is a comment, the APDU comes before '=', and an expected status
// word may follow it. Line numbers count every line, blank ones too, and the errors from all lines
// are collected, so one run reports every bad line.
std::vector<ScriptLine> ParseScript(std::istream& in) {
  std::vector<ScriptLine> lines;
  std::string problems;
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    const std::string text = Trim(std::string_view(raw).substr(0, raw.find('#')));
    if (text.empty()) continue;
    try {
      ScriptLine line;
      line.number = number;
      const std::size_t equals = text.find('=');
      line.apdu = ParseApdu(Trim(std::string_view(text).substr(0, equals)));
      if (equals != std::string::npos) {
        line.expected = ParseExpected(Trim(std::string_view(text).substr(equals + 1)));
      }
      lines.push_back(std::move(line));
    } catch (const ToolError& error) {
      problems += (problems.empty() ? "" : "\n") + std::string("line ") + std::to_string(number) +
                  ": " + error.what();
    }
  }
  // Only a read failure is an error here; reaching the end of the input ends the loop normally.
  if (in.bad()) throw InputError("the script cannot be read");
  if (!problems.empty()) throw InputError("bad script:\n" + problems);
  if (lines.empty()) throw InputError("the script holds no APDU");
  return lines;
}

}  // namespace talven::tool
