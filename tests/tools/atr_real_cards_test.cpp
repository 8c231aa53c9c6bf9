// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The ATR breakdown over the ATRs of real cards: the list that Debian's
// pcsc-tools package ships (skipped when it is not installed). Every
// concrete ATR must break down without a crash into valid JSON, with the
// points below holding for each.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/json_check.h"
#include "tools/talven/atr.h"
#include "tools/talven/atr_output.h"
#include "tools/talven/hex.h"

namespace talven::tool {
namespace {

constexpr const char* kCardList = "/usr/share/pcsc/smartcard_list.txt";

// The lines that are one ATR in hex; the others are descriptions, comments or
// patterns ("3B .. 00", "3B [89]0").
std::vector<Bytes> ConcreteAtrs(std::ifstream& list) {
  std::vector<Bytes> atrs;
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#' || line[0] == '\t') continue;
    if (!std::ranges::all_of(line, [](char c) { return c == ' ' || HexDigitValue(c) >= 0; })) {
      continue;
    }
    atrs.push_back(ParseHex(line));
  }
  return atrs;
}

bool HasProblem(const AtrBreakdown& atr, std::string_view start) {
  return std::ranges::any_of(atr.problems,
                             [&](const std::string& p) { return p.starts_with(start); });
}

TEST(AtrRealCardsTest, EveryListedAtrBreaksDownIntoValidJson) {
  std::ifstream list(kCardList);
  if (!list) GTEST_SKIP() << kCardList << " is missing (Debian package pcsc-tools)";
  const std::vector<Bytes> atrs = ConcreteAtrs(list);
  ASSERT_GT(atrs.size(), 1000u);

  const std::regex wrongPlural(R"((^|[^0-9])1 [a-z ]*bytes)");
  std::size_t t15InTd1 = 0, tc2 = 0;
  for (const Bytes& bytes : atrs) {
    const std::string hex = ToHex(bytes);
    const AtrBreakdown atr = BreakDownAtr(bytes);
    const std::string json = AtrJson(bytes).Dump();
    EXPECT_EQ(testing::JsonChecker::Check(json), "") << hex << "\n" << json;

    std::ostringstream text;
    PrintAtr(text, bytes);
    EXPECT_FALSE(std::regex_search(text.str(), wrongPlural)) << text.str();

    EXPECT_EQ(bytes.size() > kMaxAtrLength, HasProblem(atr, "the ATR holds ")) << hex;

    // TD1 follows TS, T0 and whichever of TA1 TB1 TC1 T0 announces.
    if (bytes.size() > 1 && (bytes[1] & 0x80)) {
      const std::size_t td1 = 2 + static_cast<std::size_t>(std::popcount(bytes[1] & 0x70u));
      const bool t15 = td1 < bytes.size() && (bytes[td1] & 0x0F) == 15;
      EXPECT_EQ(t15, HasProblem(atr, "TD1 announces T=15")) << hex;
      t15InTd1 += t15;
    }

    int ifsc = 0;
    for (const InterfaceByte& byte : atr.interfaceBytes) {
      if (byte.name == "TC2") {
        EXPECT_TRUE(byte.meaning.starts_with("T=0 waiting time integer WI=")) << hex;
        ++tc2;
      }
      ifsc += byte.meaning.starts_with("T=1 IFSC=");
    }
    EXPECT_LE(ifsc, 1) << hex;
  }
  // The list holds cards with T=15 in TD1 and with TC2; were they gone, the
  // test would no longer show those points (no listed ATR exceeds 33 bytes).
  EXPECT_GT(t15InTd1, 0u);
  EXPECT_GT(tc2, 0u);
  RecordProperty("atrs", static_cast<int>(atrs.size()));
}

}  // namespace
}  // namespace talven::tool
