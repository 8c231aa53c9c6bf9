// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A small JSON value for the tool's --json output: built in memory, written
// once at the end, so that a failure half-way still gives one document.
//
// The output is valid UTF-8 whatever the strings hold. String values are
// text as the system gave it, made UTF-8 first (tools/talven/system_text.h:
// on Windows converted from the ANSI code page). Text that is well-formed
// UTF-8 then is written as it is. A string that is not (a reader name or a
// path is whatever bytes the user or the system gave) has each byte
// outside a well-formed sequence written as U+FFFD, and when it is a member
// of an object a member of the same name plus "_hex" follows it with all of
// its bytes in hex: {"file":"caf\ufffd","file_hex":"636166E9"}.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace talven::tool {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing beyond U+10FFFF).
bool IsWellFormedUtf8(std::string_view text);

class Json {
 public:
  using Array = std::vector<Json>;
  using Object = std::vector<std::pair<std::string, Json>>;  // keeps the order of insertion

  Json() : value_(nullptr) {}
  Json(std::nullptr_t) : value_(nullptr) {}
  Json(bool value) : value_(value) {}
  Json(int value) : value_(static_cast<std::int64_t>(value)) {}
  Json(std::int64_t value) : value_(value) {}
  Json(std::uint32_t value) : value_(static_cast<std::int64_t>(value)) {}
  Json(double value) : value_(value) {}
  Json(const char* value) : value_(std::string(value)) {}
  Json(std::string_view value) : value_(std::string(value)) {}
  Json(std::string value) : value_(std::move(value)) {}
  Json(Array value) : value_(std::move(value)) {}
  Json(Object value) : value_(std::move(value)) {}

  static Json MakeObject(std::initializer_list<std::pair<std::string, Json>> members = {}) {
    return Json(Object(members));
  }
  static Json MakeArray() { return Json(Array{}); }

  // Sets a member of an object, replacing one of the same key.
  Json& Set(std::string key, Json value);
  // Appends to an array.
  Json& Push(Json value);

  // Compact, one line.
  std::string Dump() const;

 private:
  void Write(std::string& out) const;
  std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object> value_;
};

}  // namespace talven::tool
