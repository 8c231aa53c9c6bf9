// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// On Windows the tool's text (arguments, names, paths) is in the ANSI code
// page: a reader name valid there shows in JSON as the characters it names.
#define WIN32_LEAN_AND_MEAN
#include "tools/talven/system_text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "tools/talven/json.h"

namespace talven::tool {
namespace {

TEST(SystemText, ANameInTheAnsiCodePageShowsAsItsCharacters) {
  if (::GetACP() != 1252) GTEST_SKIP() << "the ANSI code page here is " << ::GetACP();
  EXPECT_EQ(SystemTextToUtf8("COM3"), "COM3");
  EXPECT_EQ(SystemTextToUtf8("Lecteur \xE9t\xE9 \x80"), "Lecteur \xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
  // No "_hex" member: the name is not taken for broken text.
  EXPECT_EQ(Json::MakeObject({{"reader", "caf\xE9"}}).Dump(), "{\"reader\":\"caf\xC3\xA9\"}");
}

}  // namespace
}  // namespace talven::tool
