#include "tools/talven/json.h"

#include <gtest/gtest.h>

namespace talven::tool {
namespace {

TEST(JsonTest, WritesNestedValuesInInsertionOrder) {
  Json report = Json::MakeObject({{"reader", "FILECARD1"}, {"ok", true}});
  Json& list = report.Set("items", Json::MakeArray());
  list.Push(1);
  list.Push(Json());
  list.Push(Json::MakeObject({{"ms", 1.5}}));
  report.Set("ok", false);  // replaces, keeps its place
  EXPECT_EQ(report.Dump(), R"({"reader":"FILECARD1","ok":false,"items":[1,null,{"ms":1.500}]})");
}

TEST(JsonTest, EscapesStrings) {
  EXPECT_EQ(Json("a\"b\\c\nd\te\x01\xC3").Dump(), R"("a\"b\\c\nd\te\u0001\u00c3")");
}

}  // namespace
}  // namespace talven::tool
