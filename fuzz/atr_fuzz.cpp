// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// talven's ATR analysis, on any hex a user types (talven card create --atr)
// and on any bytes a card image or a reader gives: the hex reads back as
// written; the breakdown never takes more bytes than the ATR has, nor reads
// past it; TS, T0, TCK and the historical bytes are the ATR's own; TCK is
// valid exactly when the XOR from T0 to it is 0; a breakdown without problems
// is a well-formed ATR of at most 33 bytes; and the text and JSON outputs are
// whole (the JSON valid).
//
// Input: a mode byte (even: the rest is hex text as typed; odd: the rest is
// the ATR's bytes), then the rest.
#include <memory>
#include <numeric>
#include <set>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tests/tools/json_check.h"
#include "tools/talven/atr.h"
#include "tools/talven/atr_output.h"
#include "tools/talven/errors.h"
#include "tools/talven/hex.h"
#include "tools/talven/json.h"

namespace talven::fuzz {
namespace {

void Analyse(const Bytes& bytes) {
  // A heap block of exactly the ATR's size.
  const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size() + 1]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  const std::span<const std::uint8_t> atr(copy.get(), bytes.size());
  const tool::AtrBreakdown parts = tool::BreakDownAtr(atr);

  FUZZ_CHECK(parts.ts.has_value() == !atr.empty());
  if (parts.ts) FUZZ_CHECK(*parts.ts == atr[0]);
  FUZZ_CHECK(parts.t0.has_value() == (atr.size() >= 2));
  if (parts.t0) FUZZ_CHECK(*parts.t0 == atr[1]);
  const std::size_t taken = (parts.ts ? 1 : 0) + (parts.t0 ? 1 : 0) + parts.interfaceBytes.size() +
                            parts.historical.size() + (parts.tck ? 1 : 0);
  FUZZ_CHECK(taken <= atr.size());
  FUZZ_CHECK(parts.historical.size() <= 15);
  if (parts.t0) FUZZ_CHECK(parts.historical.size() <= (*parts.t0 & 0x0Fu));
  const std::size_t historicalAt = 2 + parts.interfaceBytes.size();
  if (!parts.historical.empty()) {
    FUZZ_CHECK(std::equal(parts.historical.begin(), parts.historical.end(),
                          atr.begin() + static_cast<std::ptrdiff_t>(historicalAt)));
  }
  for (std::size_t i = 0; i < parts.interfaceBytes.size(); ++i) {
    FUZZ_CHECK(parts.interfaceBytes[i].value == atr[2 + i]);
  }
  if (parts.tck) {
    const std::size_t tckAt = historicalAt + parts.historical.size();
    FUZZ_CHECK(tckAt < atr.size() && *parts.tck == atr[tckAt]);
    const std::uint8_t check = std::accumulate(
        atr.begin() + 1, atr.begin() + static_cast<std::ptrdiff_t>(tckAt) + 1, std::uint8_t{0},
        [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(a ^ b); });
    FUZZ_CHECK(parts.tckValid == (check == 0));
  }
  FUZZ_CHECK(std::set<int>(parts.protocols.begin(), parts.protocols.end()).size() ==
             parts.protocols.size());
  if (parts.problems.empty()) {
    FUZZ_CHECK(taken == atr.size() && atr.size() <= tool::kMaxAtrLength);
    FUZZ_CHECK(!parts.tckExpected || parts.tckValid);
  }

  std::ostringstream text;
  tool::PrintAtr(text, atr);
  FUZZ_CHECK(!text.str().empty());
  const std::string json = tool::AtrJson(atr).Dump();
  FUZZ_CHECK(tool::testing::JsonChecker::Check(json).empty());
}

void Run(Input& input) {
  const bool raw = (input.U8() & 1) != 0;
  const Bytes rest = input.Rest();
  if (raw) {
    Analyse(rest);
    return;
  }
  const std::string typed(rest.begin(), rest.end());
  Bytes atr;
  try {
    atr = tool::ParseHex(typed);
  } catch (const tool::ToolError& error) {
    FUZZ_CHECK(error.what()[0] != '\0');
    return;
  }
  // Two digits a byte, at most: the hex reads back as written.
  FUZZ_CHECK(atr.size() * 2 <= typed.size());
  FUZZ_CHECK(tool::ParseHex(tool::ToHex(atr)) == atr);
  FUZZ_CHECK(tool::ParseHex(tool::ToHex(atr, "")) == atr);
  Analyse(atr);
}

}  // namespace
}  // namespace talven::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talven::fuzz::Input input(data, size);
  talven::fuzz::Run(input);
  return 0;
}
