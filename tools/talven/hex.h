// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Hex text in, bytes out, and back: the one notation for bytes on the
// command line, in scripts and in the output.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talven::tool {

using Bytes = std::vector<std::uint8_t>;

// 0..15 for a hex digit of either case, -1 for any other character.
int HexDigitValue(char c);

// Parses hex digits in pairs; spaces, tabs and colons may stand between
// bytes, never inside one. Throws InputError naming what is wrong (a
// character that is no hex digit, an odd count of digits, a separator that
// splits a byte). Empty text gives no bytes.
Bytes ParseHex(std::string_view text);

// "00 A4 04 00" (separator " "), "00A40400" (separator "").
std::string ToHex(std::span<const std::uint8_t> bytes, std::string_view separator = " ");

// Printable ASCII as it is, every other byte as '.'.
std::string ToPrintable(std::span<const std::uint8_t> bytes);

// "0x6A82"-style rendering of a status word or code: four upper-case digits.
std::string HexWord(std::uint32_t value);

}  // namespace talven::tool
