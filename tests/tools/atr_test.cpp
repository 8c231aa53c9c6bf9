// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/atr.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tools/talven/hex.h"

namespace talven::tool {
namespace {

// ParseHex throws ToolError on malformed text, so every ATR given here must be well-formed hex; an
// empty string gives no bytes.
AtrBreakdown Parse(const char* hex) {
  return BreakDownAtr(ParseHex(hex));
}

// Names in order, each followed by a space, e.g. "TD1 TD2 ", so one comparison checks both which
// bytes were found and their order.
std::string Names(const AtrBreakdown& atr) {
  std::string names;
  for (const auto& byte : atr.interfaceBytes) names += byte.name + " ";
  return names;
}

TEST(AtrTest, BreaksDownTheSimulatedCardsAtr) {
  // T0 8A announces only TD1 (high nibble 8) and 10 historical bytes (low nibble A); TD1 80 names
  // T=0 and announces TD2; TD2 01 names T=1 and nothing more; ten historical bytes follow, then
  // TCK 1B.
  const AtrBreakdown atr = Parse("3B 8A 80 01 54 61 6C 76 65 6E 43 61 72 64 1B");
  EXPECT_EQ(atr.convention, "direct");
  EXPECT_EQ(Names(atr), "TD1 TD2 ");
  EXPECT_EQ(atr.interfaceBytes[0].meaning, "protocol T=0; next: TD");
  EXPECT_EQ(atr.interfaceBytes[1].meaning, "protocol T=1; next: none");
  EXPECT_EQ(atr.protocols, (std::vector<int>{0, 1}));
  EXPECT_EQ(ToPrintable(atr.historical), "TalvenCard");
  ASSERT_TRUE(atr.tck);
  EXPECT_TRUE(atr.tckValid);
  EXPECT_TRUE(atr.problems.empty());
}

TEST(AtrTest, ReadsInterfaceBytesByTheProtocolBeforeThem) {
  // TA1 TC1 TD1(T=1) | TA2 TD2(T=1) | TA3 TB3 TC3 | TCK
  const AtrBreakdown atr = Parse("3F D0 13 FF 91 81 71 FE 45 01 E7");
  EXPECT_EQ(atr.convention, "inverse");
  EXPECT_EQ(Names(atr), "TA1 TC1 TD1 TA2 TD2 TA3 TB3 TC3 ");
  EXPECT_EQ(atr.interfaceBytes[0].meaning, "Fi=372 (f max 5.0 MHz), Di=4");
  EXPECT_EQ(atr.interfaceBytes[1].meaning, "extra guard time N=255: minimum guard time");
  EXPECT_EQ(atr.interfaceBytes[3].meaning, "specific mode T=1, cannot change, parameters from TA1");
  EXPECT_EQ(atr.interfaceBytes[5].meaning, "T=1 IFSC=254 bytes");
  EXPECT_EQ(atr.interfaceBytes[6].meaning, "T=1 BWI=4, CWI=5");
  EXPECT_EQ(atr.interfaceBytes[7].meaning, "T=1 error detection: CRC");
  EXPECT_EQ(atr.protocols, (std::vector<int>{1}));
  EXPECT_TRUE(atr.problems.empty()) << atr.problems[0];
}

TEST(AtrTest, GlobalBytesAfterT15AreNoProtocolButNeedATck) {
  // TD1 80 names T=0 and announces TD2; TD2 1F names T=15 and announces TA3 07. T=15 is no
  // protocol, so the list stays {0}, yet its presence means a TCK (18) is expected.
  const AtrBreakdown atr = Parse("3B 80 80 1F 07 18");
  EXPECT_EQ(atr.protocols, (std::vector<int>{0}));
  EXPECT_TRUE(atr.tckExpected);
  EXPECT_EQ(atr.interfaceBytes[2].meaning,
            "clock stop not supported; classes A (5 V), B (3 V), C (1.8 V)");
  EXPECT_TRUE(atr.tckValid);
  EXPECT_TRUE(atr.problems.empty());
}

TEST(AtrTest, OnlyT0MeansNoTck) {
  // T0 02 announces no interface bytes and two historical bytes, so T=0 is implied and no TCK is
  // expected or read.
  const AtrBreakdown atr = Parse("3B 02 14 50");
  EXPECT_EQ(atr.protocols, (std::vector<int>{0}));
  EXPECT_FALSE(atr.tckExpected);
  EXPECT_FALSE(atr.tck);
  EXPECT_TRUE(atr.problems.empty());
}

TEST(AtrTest, NamesWhatIsWrong) {
  const struct {
    const char* atr;
    const char* problem;
  } cases[] = {
      {"", "the ATR is empty"},
      {"3B", "the ATR ends before T0"},
      {"3A 00", "TS is 3A, neither 3B nor 3F"},
      {"3B 90 11", "the ATR ends before TD1"},
      {"3B 03 41 42", "T0 announces 3 historical bytes, the ATR holds 2"},
      {"3B 01", "T0 announces 1 historical byte, the ATR holds 0"},
      {"3B 80 01", "TCK is missing"},
      {"3B 80 01 00", "TCK is wrong: the XOR of T0 to TCK is 81, not 00"},
      {"3B 00 99", "1 byte follows the ATR's end"},
      {"3B 00 99 98", "2 bytes follow the ATR's end"},
      // T=15 may not stand in TD1: the global bytes come after the first protocol.
      {"3B 81 1F 00 CC 52",
       "TD1 announces T=15: global interface bytes may only follow a later "
       "TD, TD1 names the first protocol offered"},
      {"3B 80 0F 8F",
       "TD1 announces T=15: global interface bytes may only follow a later TD, "
       "TD1 names the first protocol offered"},
  };
  // Only the first problem is compared, so a case may yield further ones; in "3B 00 99" T0
  // announces nothing, so 99 lies past the end.
  for (const auto& c : cases) {
    const AtrBreakdown atr = Parse(c.atr);
    ASSERT_FALSE(atr.problems.empty()) << c.atr;
    EXPECT_EQ(atr.problems[0], c.problem) << c.atr;
  }
}

TEST(AtrTest, Tc2IsT0sWaitingTimeWhateverTd1Announced) {
  // T0 80 announces TD1; TD1 41 names T=1 and announces TC2 0A, which still reads as T=0's WI=10;
  // CB is the TCK.
  const AtrBreakdown atr = Parse("3B 80 41 0A CB");  // TD1: T=1, TC2 follows
  EXPECT_EQ(Names(atr), "TD1 TC2 ");
  EXPECT_EQ(atr.interfaceBytes[1].meaning, "T=0 waiting time integer WI=10");
  EXPECT_TRUE(atr.problems.empty()) << atr.problems[0];
}

TEST(AtrTest, OnlyTheFirstTaTbTcForAProtocolHaveTheirMeaning) {
  const struct {
    const char* atr;
    const char* name;
    const char* meaning;
  } cases[] = {
      // TD1 T=1 | TD2 T=1 | TA3 TD3 T=1 | TA4
      {"3B 80 81 91 FE 11 FE 81", "TA3", "T=1 IFSC=254 bytes"},
      {"3B 80 81 91 FE 11 FE 81", "TA4", "a further TA for T=1: no defined meaning"},
      // TD2 announces TB3 only: the first TA for T=1 is TA4.
      {"3B 80 81 A1 45 11 01 F5", "TB3", "T=1 BWI=4, CWI=5"},
      {"3B 80 81 A1 45 11 01 F5", "TA4", "T=1 IFSC=1 byte"},
      // TD1 T=0 | TD2 T=15 | TA3 TD3 T=15 | TA4
      {"3B 80 80 9F 07 1F 07 80", "TA3",
       "clock stop not supported; classes A (5 V), B (3 V), C (1.8 V)"},
      {"3B 80 80 9F 07 1F 07 80", "TA4", "a further TA for T=15: no defined meaning"},
  };
  // In the first ATR TD1 81 and TD2 91 name T=1, TD2 announces TA3 and TD3 11 announces TA4, so
  // TA3 is T=1's first TA and TA4 a further one.
  for (const auto& c : cases) {
    const AtrBreakdown atr = Parse(c.atr);
    // Finds the byte by projecting each InterfaceByte onto its name.
    const auto byte = std::ranges::find(atr.interfaceBytes, c.name, &InterfaceByte::name);
    ASSERT_NE(byte, atr.interfaceBytes.end()) << c.atr << " " << c.name;
    EXPECT_EQ(byte->meaning, c.meaning) << c.atr << " " << c.name;
    EXPECT_TRUE(atr.problems.empty()) << c.atr << ": " << atr.problems[0];
  }
}

TEST(AtrTest, ReportsAnAtrOver33Bytes) {
  // A chain of `tds` TD bytes (T=1), 15 historical bytes and the TCK.
  const auto make = [](std::size_t tds) {
    // 8F announces TD1 and 15 historical bytes; each 81 is a TD for T=1 announcing the next TD,
    // and the final 01 ends the chain, giving 2 + tds + 15 + 1 bytes: 33 for 15 TDs, 34 for 16.
    Bytes bytes = {0x3B, 0x8F};
    for (std::size_t i = 1; i < tds; ++i) bytes.push_back(0x81);
    bytes.push_back(0x01);
    for (int i = 0; i < 15; ++i) bytes.push_back(0x41);
    std::uint8_t check = 0;
    // XOR from T0 to the last byte, so with the TCK appended the XOR of T0 to TCK is zero and the
    // TCK is valid.
    for (std::size_t i = 1; i < bytes.size(); ++i) check ^= bytes[i];
    bytes.push_back(check);
    return bytes;
  };
  const AtrBreakdown longest = BreakDownAtr(make(15));
  // Hex with one space between bytes takes three characters a byte less one: 33 bytes give 98.
  EXPECT_EQ(ToHex(make(15)).size(), 33u * 3 - 1);
  EXPECT_TRUE(longest.problems.empty()) << longest.problems[0];

  const AtrBreakdown tooLong = BreakDownAtr(make(16));
  EXPECT_TRUE(tooLong.tckValid);
  ASSERT_EQ(tooLong.problems.size(), 1u);
  EXPECT_EQ(tooLong.problems[0], "the ATR holds 34 bytes; an ATR has at most 33");
}

}  // namespace
}  // namespace talven::tool
