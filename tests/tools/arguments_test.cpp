// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/arguments.h"

#include <gtest/gtest.h>

#include <array>

#include "tools/talven/errors.h"

namespace talven::tool {
namespace {

// "atr" is given "HEX" in its second field and is used below with a value; "json" has nothing
// there and is used only bare, so "--json=1" is refused.
constexpr std::array kOptions = {OptionSpec{"atr", "HEX", ""}, OptionSpec{"json", "", ""}};

Arguments Parse(std::vector<std::string> args) {
  return Arguments::Parse(args, kOptions);
}

TEST(ArgumentsTest, SplitsWordsAndOptions) {
  const Arguments a = Parse({"create", "--atr", "3B 00", "FILE", "--json"});
  EXPECT_EQ(a.Words(), (std::vector<std::string>{"create", "FILE"}));
  EXPECT_EQ(a.Value("atr"), "3B 00");
  EXPECT_TRUE(a.Has("json"));

  // After "--" every argument is a word, so this "--json" is a word and Has("json") is false; a
  // lone "-" is a word too, and "--atr=3B00" carries its value in the same argument.
  const Arguments b = Parse({"--atr=3B00", "-", "--", "--json"});
  EXPECT_EQ(b.Value("atr"), "3B00");
  EXPECT_EQ(b.Words(), (std::vector<std::string>{"-", "--json"}));
  EXPECT_FALSE(b.Has("json"));
}

TEST(ArgumentsTest, RefusesUnknownOptionsAndMissingValues) {
  // Each case must throw a ToolError with the usage exit code that points to help: an unknown
  // option, "--atr" with nothing after it, and a value given to "json".
  for (const auto& args : {std::vector<std::string>{"--reset"}, std::vector<std::string>{"--atr"},
                           std::vector<std::string>{"--json=1"}}) {
    try {
      Parse(args);
      // Reached only when Parse did not throw.
      ADD_FAILURE() << args[0];
    } catch (const ToolError& error) {
      EXPECT_EQ(error.ExitCode(), kExitUsage);
      EXPECT_TRUE(error.PointToHelp());
    }
  }
}

}  // namespace
}  // namespace talven::tool
