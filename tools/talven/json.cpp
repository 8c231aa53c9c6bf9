// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/json.h"

#include <cmath>
#include <cstdio>

#include "tools/talven/system_text.h"

namespace talven::tool {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0
// (the Unicode standard's table of well-formed byte sequences).
std::size_t Utf8SequenceLength(std::string_view text) {
  // The lambda reads past the end of `text` as 0, which fails every range check below, so a
  // sequence cut short by the end of the text gives 0 instead of a read out of bounds.
  const auto byte = [&](std::size_t i) {
    return i < text.size() ? unsigned{static_cast<unsigned char>(text[i])} : 0u;
  };
  const unsigned lead = byte(0);
  std::size_t length = 0;
  // These bounds suit a plain continuation byte; the lead bytes E0, ED, F0 and F4 narrow them for
  // the second byte only.
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  // Bytes 0x80 to 0xC1 fall through to the final else: C0 and C1 could only start overlong
  // two-byte forms.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  // Only the second byte has bounds that depend on the lead; for example E0 9F 80 stops here
  // because 0x9F is below 0xA0.
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void WriteString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // The rest of the text is passed, so a sequence that runs past the end counts as not
      // well-formed.
      const std::size_t length = Utf8SequenceLength(text.substr(at));
      if (length == 0) {
        out += "\\ufffd";  // a byte that belongs to no well-formed sequence
        // Only the one bad byte is skipped; the next byte is tried again as a possible start of a
        // sequence.
        ++at;
      } else {
        out.append(text.substr(at, length));
        at += length;
      }
      continue;
    }
    ++at;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Every byte becomes two uppercase digits, high nibble first, so byte E9 is written "E9".
void WriteHex(std::string& out, std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  out += '"';
}

}  // namespace

// An empty text is well-formed; any bad or truncated sequence makes the whole text not
// well-formed.
bool IsWellFormedUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceLength(text.substr(at));
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// A value that is not an object is replaced by an empty one, and what it held is dropped. Lookup
// is a linear scan, and a replaced member keeps its first position. The returned reference points
// into the vector and can dangle after a later Set that adds a member.
Json& Json::Set(std::string key, Json value) {
  if (!std::holds_alternative<Object>(value_)) value_ = Object{};
  auto& members = std::get<Object>(value_);
  for (auto& [existing, member] : members) {
    if (existing == key) {
      member = std::move(value);
      return member;
    }
  }
  members.emplace_back(std::move(key), std::move(value));
  return members.back().second;
}

// A value that is not an array is replaced by an empty one. The returned reference can dangle
// after a later Push that makes the vector grow.
Json& Json::Push(Json value) {
  if (!std::holds_alternative<Array>(value_)) value_ = Array{};
  auto& items = std::get<Array>(value_);
  items.push_back(std::move(value));
  return items.back();
}

std::string Json::Dump() const {
  std::string out;
  Write(out);
  return out;
}

void Json::Write(std::string& out) const {
  if (std::holds_alternative<std::nullptr_t>(value_)) {
    out += "null";
  } else if (const bool* flag = std::get_if<bool>(&value_)) {
    out += *flag ? "true" : "false";
  } else if (const std::int64_t* integer = std::get_if<std::int64_t>(&value_)) {
    out += std::to_string(*integer);
  } else if (const double* number = std::get_if<double>(&value_)) {
    // JSON has no NaN or infinity, so these are written as null; finite numbers get exactly three
    // decimals, so 12.5 is written 12.500.
    if (!std::isfinite(*number)) {
      out += "null";
    } else {
      char text[32];
      std::snprintf(text, sizeof text, "%.3f", *number);
      out += text;
    }
  } else if (const std::string* text = std::get_if<std::string>(&value_)) {
    // The text is converted from the system's encoding first, and WriteString then replaces any
    // byte that is still not part of a well-formed sequence.
    WriteString(out, SystemTextToUtf8(*text));
  } else if (const Array* items = std::get_if<Array>(&value_)) {
    out += '[';
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (i > 0) out += ',';
      (*items)[i].Write(out);
    }
    out += ']';
  } else {
    const auto& members = std::get<Object>(value_);
    out += '{';
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i > 0) out += ',';
      // Keys are written as given, with no conversion from system text.
      WriteString(out, members[i].first);
      out += ':';
      members[i].second.Write(out);
      const std::string* text = std::get_if<std::string>(&members[i].second.value_);
      // The check runs on the converted text, but the hex member holds the bytes as stored, from
      // before the conversion.
      if (text && !IsWellFormedUtf8(SystemTextToUtf8(*text))) {
        out += ',';
        WriteString(out, members[i].first + "_hex");
        out += ':';
        WriteHex(out, *text);
      }
    }
    out += '}';
  }
}

}  // namespace talven::tool
