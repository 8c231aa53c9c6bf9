// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/atr.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "tools/talven/english.h"
#include "tools/talven/hex.h"

namespace talven::tool {
namespace {

// Clock rate conversion factor Fi with its highest clock in kHz, and the
// baud rate adjustment factor Di, indexed by the nibbles of TA1 (0: reserved).
struct ClockRate {
  // Fi, the clock rate conversion factor; 0 marks a reserved high nibble of TA1.
  int fi;
  // Highest clock frequency in kHz, which DescribeTa1 prints as MHz with one decimal.
  int fmaxKhz;
};
// Indexed by TA1 >> 4. The four {0, 0} entries, at nibbles 7, 8, E and F, are the ones DescribeTa1
// reports as reserved.
constexpr std::array<ClockRate, 16> kClockRates = {{{372, 4000},
                                                    {372, 5000},
                                                    {558, 6000},
                                                    {744, 8000},
                                                    {1116, 12000},
                                                    {1488, 16000},
                                                    {1860, 20000},
                                                    {0, 0},
                                                    {0, 0},
                                                    {512, 5000},
                                                    {768, 7500},
                                                    {1024, 10000},
                                                    {1536, 15000},
                                                    {2048, 20000},
                                                    {0, 0},
                                                    {0, 0}}};
// Indexed by TA1 & 0x0F. A 0 entry (nibbles 0 and A to F) is reported as "Di reserved".
constexpr std::array<int, 16> kBaudAdjustments = {0,  1,  2, 4, 8, 16, 32, 64,
                                                  12, 20, 0, 0, 0, 0,  0,  0};

// Formats into a fixed 160-byte buffer; snprintf cuts longer results to 159 characters.
std::string Format(const char* format, auto... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// TA1 0x11 gives kClockRates[1] = {372, 5000} and kBaudAdjustments[1] = 1, so the result is
// "Fi=372 (f max 5.0 MHz), Di=1". A value of 7500 kHz prints as 7.5, because % 1000 / 100 keeps
// the first decimal digit.
std::string DescribeTa1(std::uint8_t value) {
  const ClockRate rate = kClockRates[value >> 4];
  const int di = kBaudAdjustments[value & 0x0F];
  std::string fi = rate.fi ? Format("Fi=%d (f max %d.%d MHz)", rate.fi, rate.fmaxKhz / 1000,
                                    rate.fmaxKhz % 1000 / 100)
                           : std::string("Fi reserved");
  std::string d = di ? Format("Di=%d", di) : std::string("Di reserved");
  return fi + ", " + d;
}

// Bit 0x80 says whether the specific mode can change and bit 0x10 whether the parameters are
// implicit. The low nibble names the protocol; the other bits are not shown.
std::string DescribeTa2(std::uint8_t value) {
  return Format("specific mode T=%d, %s, parameters %s", value & 0x0F,
                (value & 0x80) ? "cannot change" : "can change",
                (value & 0x10) ? "implicit" : "from TA1");
}

// The top two bits pick the clock stop text, and 0..3 always fits the array. Bits 0x01 to 0x04
// pick the voltage classes, so 0x03 gives "clock stop not supported; classes A (5 V), B (3 V)".
std::string DescribeTa15(std::uint8_t value) {
  static constexpr std::array<const char*, 4> kClockStop = {
      "clock stop not supported", "clock stop in state L", "clock stop in state H",
      "clock stop, no preference"};
  std::string classes;
  for (const auto& [bit, name] :
       {std::pair{0x01, "A (5 V)"}, std::pair{0x02, "B (3 V)"}, std::pair{0x04, "C (1.8 V)"}}) {
    if (value & bit) classes += std::string(classes.empty() ? "" : ", ") + name;
  }
  return std::string(kClockStop[value >> 6]) + "; classes " +
         (classes.empty() ? std::string("none") : classes);
}

// Every kind other than 'A' or 'B' is treated as TC1; BreakDownAtr handles TD bytes before calling
// here.
std::string DescribeGroup1(char kind, std::uint8_t value) {
  switch (kind) {
    case 'A':
      return DescribeTa1(value);
    case 'B':
      return "programming voltage (deprecated)";
    default:
      // TC1 = 0xFF is the special minimum guard time, not 255 etu of extra guard time.
      return value == 0xFF ? "extra guard time N=255: minimum guard time"
                           : Format("extra guard time N=%d etu", value);
  }
}

// TA2 TB2 TC2 are global whatever TD1 announced; TC2 belongs to T=0 alone.
std::string DescribeGroup2(char kind, std::uint8_t value) {
  switch (kind) {
    case 'A':
      return DescribeTa2(value);
    case 'B':
      return "programming voltage (deprecated)";
    default:
      // TC2 0x0A gives WI=10; 0 is reported as reserved.
      return value == 0 ? std::string("T=0 waiting time integer WI=0 (reserved)")
                        : Format("T=0 waiting time integer WI=%d", value);
  }
}

// From group 3 on a byte belongs to the protocol the TD before it announced,
// and only the first TA, TB and TC for each protocol carry a defined meaning.
std::string DescribeSpecific(char kind, int protocol, bool first, std::uint8_t value) {
  // For T=1 and T=15 a repeated TA, TB or TC gets no meaning. For other protocols `first` is
  // ignored and every byte gets the generic text.
  if ((protocol == 1 || protocol == 15) && !first) {
    return Format("a further T%c for T=%d: no defined meaning", kind, protocol);
  }
  if (protocol == 1) {
    switch (kind) {
      case 'A':
        // IFSC is the byte value itself; 0 and 0xFF are flagged as reserved.
        return "T=1 IFSC=" + CountOf(value, "byte") +
               (value == 0 || value == 0xFF ? " (reserved)" : "");
      case 'B':
        // 0x45 gives BWI=4, CWI=5.
        return Format("T=1 BWI=%d, CWI=%d", value >> 4, value & 0x0F);
      default:
        // Only bit 0x01 of the byte is read: set means CRC, clear means LRC.
        return std::string("T=1 error detection: ") + ((value & 0x01) ? "CRC" : "LRC");
    }
  }
  if (protocol == 15) {
    if (kind == 'A') return DescribeTa15(value);
    if (kind == 'B') return "standard or proprietary use of contact C6";
    return "global, reserved";
  }
  return Format("specific to T=%d", protocol);
}

// 0x81 gives "protocol T=1; next: TD". The high nibble lists the bytes of the next group, the low
// nibble the protocol.
std::string DescribeTd(std::uint8_t value) {
  std::string next;
  for (const auto& [bit, name] : {std::pair{0x10, "TA"}, std::pair{0x20, "TB"},
                                  std::pair{0x40, "TC"}, std::pair{0x80, "TD"}}) {
    if (value & bit) next += std::string(next.empty() ? "" : " ") + name;
  }
  return Format("protocol T=%d; next: %s", value & 0x0F, next.empty() ? "none" : next.c_str());
}

}  // namespace

// Walks TS, T0, the interface-byte groups, the historical bytes and TCK in that order with one
// cursor, `at`. Each defect goes into `problems`. A defect that leaves later positions unknown
// returns early with what was read so far.
AtrBreakdown BreakDownAtr(std::span<const std::uint8_t> atr) {
  AtrBreakdown result;
  if (atr.empty()) {
    result.problems.push_back("the ATR is empty");
    return result;
  }
  result.ts = atr[0];
  // A bad TS is only recorded; parsing goes on, so the rest is still broken down.
  if (atr[0] == 0x3B) {
    result.convention = "direct";
  } else if (atr[0] == 0x3F) {
    result.convention = "inverse";
  } else {
    result.convention = "invalid";
    result.problems.push_back("TS is " + ToHex(atr.first(1)) + ", neither 3B nor 3F");
  }
  if (atr.size() < 2) {
    result.problems.push_back("the ATR ends before T0");
    return result;
  }
  result.t0 = atr[1];
  // Too many bytes is only reported; parsing continues over all of them.
  if (atr.size() > kMaxAtrLength) {
    result.problems.push_back("the ATR holds " + std::to_string(atr.size()) +
                              " bytes; an ATR has at most " + std::to_string(kMaxAtrLength));
  }

  std::size_t at = 2;
  // Starts as T0 and then becomes each TD in turn. Bits 0x10, 0x20, 0x40 and 0x80 say that TA, TB,
  // TC and TD of the current group follow, in that order.
  std::uint8_t indicator = atr[1];  // the byte whose high nibble says what follows
  int protocol = 0;                 // the protocol the previous TD announced
  // Whether a TA, TB, TC (from group 3 on) has been seen for each protocol.
  std::array<std::array<bool, 3>, 16> seen{};
  bool truncated = false;
  // Ends when a group has no TD or the ATR runs out. Each further group consumes at least its TD,
  // so the loop cannot outrun the input. Example: in 3B 8A 80 01 ..., T0 8A announces TD1 and 10
  // historical bytes, TD1 80 announces T=0 and TD2, and TD2 01 announces T=1 with nothing after
  // it. The protocols are therefore T=0 T=1, and a TCK is expected.
  for (int group = 1; !truncated; ++group) {
    for (const auto& [bit, kind] :
         {std::pair{0x10, 'A'}, std::pair{0x20, 'B'}, std::pair{0x40, 'C'}, std::pair{0x80, 'D'}}) {
      if (!(indicator & bit)) continue;
      const std::string name = std::string("T") + kind + std::to_string(group);
      // A missing byte ends both loops. Without it the start of the historical bytes is unknown,
      // so the function returns right after the loops.
      if (at >= atr.size()) {
        result.problems.push_back("the ATR ends before " + name);
        truncated = true;
        break;
      }
      const std::uint8_t value = atr[at++];
      // A TD only updates the protocol list and tckExpected here. The next group's indicator and
      // protocol are taken from it after the inner loop.
      if (kind == 'D') {
        result.interfaceBytes.push_back({name, value, DescribeTd(value)});
        const int announced = value & 0x0F;
        if (announced == 15 && group == 1) {
          result.problems.push_back(
              "TD1 announces T=15: global interface bytes may only follow a later TD, TD1 names "
              "the first protocol offered");
        }
        // T=15 qualifies global interface bytes; it is no transmission protocol.
        if (announced != 15 &&
            std::ranges::find(result.protocols, announced) == result.protocols.end()) {
          result.protocols.push_back(announced);
        }
        // Any TD announcing a protocol other than 0, T=15 included, makes TCK required.
        if (announced != 0) result.tckExpected = true;
        continue;
      }
      std::string meaning;
      if (group == 1) {
        meaning = DescribeGroup1(kind, value);
      } else if (group == 2) {
        meaning = DescribeGroup2(kind, value);
      } else {
        // A reference into `seen`, so the first byte of each kind per protocol is described as
        // first and every later one as a repeat.
        bool& earlier =
            seen[static_cast<std::size_t>(protocol)][static_cast<std::size_t>(kind - 'A')];
        meaning = DescribeSpecific(kind, protocol, !earlier, value);
        earlier = true;
      }
      result.interfaceBytes.push_back({name, value, std::move(meaning)});
    }
    if (truncated || !(indicator & 0x80)) break;
    // D comes last in the inner loop's order. So when the indicator had bit 0x80 and nothing was
    // truncated, the last recorded interface byte is this group's TD.
    indicator = result.interfaceBytes.back().value;
    // Bytes from group 3 on belong to the protocol this TD announces; groups 1 and 2 ignore
    // `protocol`.
    protocol = indicator & 0x0F;
  }
  // Without TD1 the card offers T=0 only.
  if (result.protocols.empty()) result.protocols.push_back(0);
  // After a truncated interface section the historical bytes cannot be located, so neither they
  // nor TCK are read.
  if (truncated) return result;

  // T0's low nibble is the historical byte count. When fewer bytes remain, those present are kept,
  // the shortfall is reported and no TCK is read.
  const std::size_t historicalCount = atr[1] & 0x0F;
  const std::size_t available = std::min(historicalCount, atr.size() - at);
  result.historical.assign(atr.begin() + static_cast<std::ptrdiff_t>(at),
                           atr.begin() + static_cast<std::ptrdiff_t>(at + available));
  at += available;
  if (available < historicalCount) {
    result.problems.push_back("T0 announces " + CountOf(historicalCount, "historical byte") +
                              ", the ATR holds " + std::to_string(available));
    return result;
  }

  if (result.tckExpected) {
    if (at < atr.size()) {
      result.tck = atr[at++];
      std::uint8_t check = 0;
      // XOR of every byte from T0 up to and including TCK, with TS left out; a correct TCK makes
      // the result 0.
      for (std::size_t i = 1; i < at; ++i) check ^= atr[i];
      result.tckValid = check == 0;
      if (!result.tckValid) {
        result.problems.push_back("TCK is wrong: the XOR of T0 to TCK is " +
                                  ToHex(std::span(&check, 1)) + ", not 00");
      }
    } else {
      result.problems.push_back("TCK is missing");
    }
  }
  // Bytes left after TCK, or after the historical bytes when no TCK is expected, are reported as
  // trailing.
  if (at < atr.size()) {
    const std::size_t extra = atr.size() - at;
    result.problems.push_back(CountOf(extra, "byte") + (extra == 1 ? " follows" : " follow") +
                              " the ATR's end");
  }
  return result;
}

// Each protocol as "T=n", space separated: {0, 1} gives "T=0 T=1", and an empty list gives an
// empty string.
std::string ProtocolList(const std::vector<int>& protocols) {
  std::string text;
  for (const int protocol : protocols) {
    text += (text.empty() ? "T=" : " T=") + std::to_string(protocol);
  }
  return text;
}

}  // namespace talven::tool
