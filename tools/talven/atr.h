// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// An answer to reset taken apart as ISO/IEC 7816-3 lays it out: TS, T0, the
// interface bytes TAi TBi TCi TDi, the historical bytes and TCK.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace talven::tool {

// TS, T0, at most 15 historical bytes, TCK and the interface bytes together.
inline constexpr std::size_t kMaxAtrLength = 33;

struct InterfaceByte {
  std::string name;  // "TA1", "TD2", ...
  std::uint8_t value;
  std::string meaning;
};

struct AtrBreakdown {
  std::optional<std::uint8_t> ts;
  std::string convention;  // "direct", "inverse" or what is wrong with TS
  std::optional<std::uint8_t> t0;
  std::vector<InterfaceByte> interfaceBytes;
  std::vector<int> protocols;  // offered, in order of announcement, each once; T=0 without TD1
  std::vector<std::uint8_t> historical;
  bool tckExpected = false;  // required when a protocol other than T=0 is offered
  std::optional<std::uint8_t> tck;
  bool tckValid = false;              // XOR of T0 up to TCK is 0
  std::vector<std::string> problems;  // empty for a well-formed ATR
};

// Never fails: whatever cannot be read is named in `problems`.
AtrBreakdown BreakDownAtr(std::span<const std::uint8_t> atr);

// "T=0", "T=1", "T=0 T=1"
std::string ProtocolList(const std::vector<int>& protocols);

}  // namespace talven::tool
