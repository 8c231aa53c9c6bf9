// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/json.h"

#include <gtest/gtest.h>

#include "tests/tools/json_check.h"
#include "tools/talven/system_text.h"

namespace talven::tool {
namespace {

// Set on an existing key replaces the value where the key already stands, so "ok" stays second
// although it is set again after "items" was added. Doubles are written with three decimals, so
// 1.5 shows as 1.500.
TEST(JsonTest, WritesNestedValuesInInsertionOrder) {
  Json report = Json::MakeObject({{"reader", "FILECARD1"}, {"ok", true}});
  // Set returns a reference to the stored value, so the pushes through list appear inside report's
  // dump.
  Json& list = report.Set("items", Json::MakeArray());
  list.Push(1);
  // A default-constructed Json is written as null.
  list.Push(Json());
  list.Push(Json::MakeObject({{"ms", 1.5}}));
  report.Set("ok", false);  // replaces, keeps its place
  EXPECT_EQ(report.Dump(), R"({"reader":"FILECARD1","ok":false,"items":[1,null,{"ms":1.500}]})");
}

TEST(JsonTest, EscapesStrings) {
  EXPECT_EQ(Json("a\"b\\c\nd\te\x01\x7F").Dump(), R"("a\"b\\c\nd\te\u0001\u007f")");
}

TEST(JsonTest, KeepsUtf8AndShowsOtherBytesAsReplacementsWithTheirHex) {
  // If SystemTextToUtf8 changes a lone Latin byte, the tool's text is converted before Json sees
  // it, so the invalid cases below would not reach the writer as given.
  if (SystemTextToUtf8("caf\xE9") != "caf\xE9") {
    GTEST_SKIP() << "text is converted from the ANSI code page here (windows/system_text_test)";
  }
  const struct {
    std::string text;
    std::string written;  // the string as it is written
  } cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x92\xB3", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x92\xB3"},
      {"caf\xE9", R"(caf\ufffd)"},
      {"\xC0\xAF", R"(\ufffd\ufffd)"},                      // overlong '/'
      {"\xED\xA0\x80", R"(\ufffd\ufffd\ufffd)"},            // a surrogate
      {"\xF4\x90\x80\x80", R"(\ufffd\ufffd\ufffd\ufffd)"},  // beyond U+10FFFF
      {"\xE2\x82", R"(\ufffd\ufffd)"},                      // cut short
      {"\xE2\x82"
       "A\xC3\xA9",
       R"(\ufffd\ufffdA)"
       "\xC3\xA9"},  // resynchronised
  };
  for (const auto& c : cases) {
    const bool valid = c.written == c.text;
    EXPECT_EQ(IsWellFormedUtf8(c.text), valid) << c.written;
    EXPECT_EQ(Json(c.text).Dump(), "\"" + c.written + "\"");
    std::string hex;
    for (const char byte : c.text) {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      // The cast comes before the shift because char may be signed, and a byte such as 0xE9 would
      // otherwise give a negative index. The mask alone needs no cast, since its result is always
      // 0 to 15.
      hex += kDigits[static_cast<unsigned char>(byte) >> 4];
      hex += kDigits[byte & 0x0F];
    }
    const std::string member = R"({"file":")" + c.written + "\"";
    // In an object, a string with any bad byte gets a second member, the key plus "_hex", holding
    // every original byte as uppercase hex. For example, caf\xE9 gives 636166E9.
    EXPECT_EQ(Json::MakeObject({{"file", c.text}}).Dump(),
              valid ? member + "}" : member + R"(,"file_hex":")" + hex + "\"}");
    // In an array there is no place for the hex.
    Json array = Json::MakeArray();
    array.Push(c.text);
    EXPECT_EQ(array.Dump(), "[\"" + c.written + "\"]");
    // Even with replacement characters, the array's dump passes the separate checker.
    EXPECT_EQ(testing::JsonChecker::Check(array.Dump()), "");
  }
}

}  // namespace
}  // namespace talven::tool
