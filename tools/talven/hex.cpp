// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/hex.h"

#include "tools/talven/errors.h"

namespace talven::tool {
namespace {

// Spaces, tabs and colons may stand between bytes.
bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == ':';
}

// The user's text in a message, with control and non-ASCII bytes shown as '.'.
std::string Quoted(std::string_view text) {
  // Each non-printable or non-ASCII byte becomes '.', so an error message built from it never
  // carries control characters.
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    quoted += (byte >= 0x20 && byte < 0x7F) ? c : '.';
  }
  return quoted + "\"";
}

// A printable character is shown quoted; any other is shown by its value, e.g. byte 0xC3 gives
// "byte C3".
std::string Describe(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
  return "byte " + ToHex(std::span(&byte, 1));
}

}  // namespace

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Bytes ParseHex(std::string_view text) {
  Bytes bytes;
  int high = -1;  // the first digit of a byte, while its second is awaited
  std::size_t digits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsSeparator(c)) {
      // A separator between the two digits of a byte is refused: "0 A" fails at column 2.
      if (high >= 0) {
        throw InputError("malformed hex " + Quoted(text) +
                         ": a separator splits a byte at column " + std::to_string(i + 1));
      }
      continue;
    }
    const int value = HexDigitValue(c);
    if (value < 0) {
      throw InputError("malformed hex " + Quoted(text) + ": " + Describe(c) +
                       " is not a hex digit (column " + std::to_string(i + 1) + ")");
    }
    // Counts digits only, for the odd-count message; separators are not counted.
    ++digits;
    if (high < 0) {
      high = value;
    } else {
      // The first digit is the high nibble: "A4" gives 10 << 4 | 4 = 0xA4.
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
      high = -1;
    }
  }
  // A digit left waiting at the end means an odd count: "123" reports 3 digits.
  if (high >= 0) {
    throw InputError("malformed hex " + Quoted(text) + ": odd number of hex digits (" +
                     std::to_string(digits) + ")");
  }
  return bytes;
}

std::string ToHex(std::span<const std::uint8_t> bytes, std::string_view separator) {
  // Upper-case digits, as in "6A82" and "00 A4".
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Reserves room for a separator after every byte, one more than is used.
  text.reserve(bytes.size() * (2 + separator.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The separator goes only between bytes, so there is none at either end.
    if (i > 0) text += separator;
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::string ToPrintable(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const std::uint8_t byte : bytes) {
    text += (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '.';
  }
  return text;
}

// Only the low 16 bits are shown: 0x16A82 gives "0x6A82".
std::string HexWord(std::uint32_t value) {
  const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value >> 8),
                                static_cast<std::uint8_t>(value)};
  return "0x" + ToHex(bytes, "");
}

}  // namespace talven::tool
