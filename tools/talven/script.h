// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// APDU scripts: one APDU a line, optionally "= SW" with the status word the
// line must end with ("x" for any digit: "= 61xx"); "#" starts a comment;
// blank lines are skipped.
//
//   # select the application, then read 8 bytes of challenge
//   00 A4 04 00 07 A0 00 00 07 77 54 52   = 9000
//   00 84 00 00 08                        = 90 00
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "tools/talven/hex.h"

namespace talven::tool {

struct ExpectedStatusWord {
  std::uint16_t value = 0;
  std::uint16_t mask = 0xFFFF;  // the digits that must match
  std::string text;             // as written, for messages

  bool Matches(std::uint32_t statusWord) const {
    return statusWord <= 0xFFFF && (statusWord & mask) == value;
  }
};

struct ScriptLine {
  int number = 0;  // 1-based line in the file
  Bytes apdu;
  std::optional<ExpectedStatusWord> expected;
};

// Reads the whole script; throws InputError naming every bad line.
std::vector<ScriptLine> ParseScript(std::istream& in);

}  // namespace talven::tool
