#include "tools/talven/atr.h"

#include <gtest/gtest.h>

#include "tools/talven/hex.h"

namespace talven::tool {
namespace {

AtrBreakdown Parse(const char* hex) {
  return BreakDownAtr(ParseHex(hex));
}

std::string Names(const AtrBreakdown& atr) {
  std::string names;
  for (const auto& byte : atr.interfaceBytes) names += byte.name + " ";
  return names;
}

TEST(AtrTest, BreaksDownTheSimulatedCardsAtr) {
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
  const AtrBreakdown atr = Parse("3B 80 80 1F 07 18");
  EXPECT_EQ(atr.protocols, (std::vector<int>{0}));
  EXPECT_TRUE(atr.tckExpected);
  EXPECT_EQ(atr.interfaceBytes[2].meaning,
            "clock stop not supported; classes A (5 V), B (3 V), C (1.8 V)");
  EXPECT_TRUE(atr.tckValid);
  EXPECT_TRUE(atr.problems.empty());
}

TEST(AtrTest, OnlyT0MeansNoTck) {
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
      {"3B 80 01", "TCK is missing"},
      {"3B 80 01 00", "TCK is wrong: the XOR of T0 to TCK is 81, not 00"},
      {"3B 00 99", "1 bytes follow the ATR's end"},
  };
  for (const auto& c : cases) {
    const AtrBreakdown atr = Parse(c.atr);
    ASSERT_FALSE(atr.problems.empty()) << c.atr;
    EXPECT_EQ(atr.problems[0], c.problem) << c.atr;
  }
}

}  // namespace
}  // namespace talven::tool
