// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A strict JSON checker for the tests: the whole text is one JSON value
// (RFC 8259), its strings are well-formed UTF-8 without raw control
// characters, and nothing but white space follows it.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace talven::tool::testing {

// A recursive descent parser: Check reads one value, skips trailing white space and demands the
// end of the text; each reader advances at_ and, on failure, records an error through Fail and
// returns false up the chain.
class JsonChecker {
 public:
  // Empty when `text` is valid JSON, else what is wrong and where.
  static std::string Check(std::string_view text) {
    JsonChecker checker(text);
    if (!checker.Value()) return checker.error_;
    checker.SkipSpace();
    if (checker.at_ != text.size()) checker.Fail("text after the value");
    return checker.error_;
  }

 private:
  explicit JsonChecker(std::string_view text) : text_(text) {}

  bool Fail(const std::string& what) {
    // Only the first failure is kept: when String fails on a member name, its own message stays
    // and the "a member name must be a string" given by Members is dropped.
    if (error_.empty()) error_ = what + " at offset " + std::to_string(at_);
    return false;
  }
  // Past the end it gives -1, which equals no character; bytes are read as unsigned, so UTF-8
  // bytes appear as 0x80 to 0xFF rather than negative.
  int Peek() const { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : -1; }
  void SkipSpace() {
    while (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r') ++at_;
  }
  bool Literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return Fail("bad literal");
    at_ += word.size();
    return true;
  }

  bool Value() {
    // Each nested array or object enters Value again, so the limit of 256 bounds the recursion on
    // deeply nested input.
    if (++depth_ > 256) return Fail("nested too deep");
    SkipSpace();
    bool ok = false;
    switch (Peek()) {
      case '{':
        ok = Members();
        break;
      case '[':
        ok = Items();
        break;
      case '"':
        ok = String();
        break;
      case 't':
        ok = Literal("true");
        break;
      case 'f':
        ok = Literal("false");
        break;
      case 'n':
        ok = Literal("null");
        break;
      default:
        // Anything else is read as a number, which reports "bad value" when no digit starts it.
        ok = Number();
    }
    --depth_;
    return ok;
  }

  bool Members() {
    ++at_;
    SkipSpace();
    // The comma operator consumes the closing brace and then returns true.
    if (Peek() == '}') return ++at_, true;
    for (;;) {
      SkipSpace();
      if (Peek() != '"' || !String()) return Fail("a member name must be a string");
      SkipSpace();
      if (Peek() != ':') return Fail("':' missing");
      ++at_;
      if (!Value()) return false;
      SkipSpace();
      if (Peek() == '}') return ++at_, true;
      if (Peek() != ',') return Fail("',' or '}' missing");
      ++at_;
    }
  }

  bool Items() {
    ++at_;
    SkipSpace();
    if (Peek() == ']') return ++at_, true;
    for (;;) {
      if (!Value()) return false;
      SkipSpace();
      if (Peek() == ']') return ++at_, true;
      if (Peek() != ',') return Fail("',' or ']' missing");
      ++at_;
    }
  }

  bool Number() {
    const std::size_t start = at_;
    if (Peek() == '-') ++at_;
    // A leading zero stands alone, so in "01" the number ends after 0 and Check then reports text
    // after the value at offset 1.
    if (Peek() == '0') {
      ++at_;
    } else if (Digits() == 0) {
      return Fail("bad value");
    }
    if (Peek() == '.') {
      ++at_;
      if (Digits() == 0) return Fail("digits missing after '.'");
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      if (Digits() == 0) return Fail("digits missing in the exponent");
    }
    return at_ > start;
  }
  std::size_t Digits() {
    std::size_t count = 0;
    while (Peek() >= int{'0'} && Peek() <= int{'9'}) ++at_, ++count;
    return count;
  }

  bool String() {
    ++at_;
    for (;;) {
      const int c = Peek();
      if (c < 0) return Fail("unterminated string");
      if (c == '"') return ++at_, true;
      // JSON needs characters below 0x20 escaped inside strings.
      if (c < 0x20) return Fail("raw control character in a string");
      if (c == '\\') {
        ++at_;
        const int e = Peek();
        if (e == 'u') {
          for (int i = 1; i <= 4; ++i) {
            const char h = at_ + i < text_.size() ? text_[at_ + i] : '\0';
            if (!std::isxdigit(static_cast<unsigned char>(h))) return Fail("bad \\u escape");
          }
          // at_ is still on the 'u', so 5 skips it and its four hex digits.
          at_ += 5;
        } else if (e >= 0 && std::string_view("\"\\/bfnrt").find(static_cast<char>(e)) !=
                                 std::string_view::npos) {
          ++at_;
        } else {
          return Fail("bad escape");
        }
        continue;
      }
      // ASCII is taken as it is; a byte of 0x80 or more must start a multi-byte sequence.
      if (c < 0x80) {
        ++at_;
        continue;
      }
      if (!Utf8Sequence()) return Fail("ill-formed UTF-8 in a string");
    }
  }

  // One multi-byte UTF-8 sequence, well-formed by the Unicode standard's table.
  bool Utf8Sequence() {
    const auto byte = [&](std::size_t i) {
      // Past the end a byte reads as 0, which fails every range check that follows.
      return at_ + i < text_.size() ? unsigned{static_cast<unsigned char>(text_[at_ + i])} : 0u;
    };
    const unsigned lead = byte(0);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // range of the second byte
    // C0, C1 and F5 to FF start no sequence; E0 and F0 raise the second byte's low bound to
    // exclude overlong forms, ED lowers its high bound to exclude surrogates, and F4 lowers it to
    // stay at or below U+10FFFF, so ED A0 80 is refused.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (byte(1) < low || byte(1) > high) return false;
    for (std::size_t i = 2; i < length; ++i) {
      if (byte(i) < 0x80 || byte(i) > 0xBF) return false;
    }
    at_ += length;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int depth_ = 0;
  std::string error_;
};

}  // namespace talven::tool::testing
