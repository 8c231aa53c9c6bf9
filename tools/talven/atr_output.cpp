// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/atr_output.h"

#include <iomanip>

#include "tools/talven/atr.h"
#include "tools/talven/english.h"
#include "tools/talven/hex.h"

namespace talven::tool {
namespace {

// One byte in ToHex's form, for the single-byte fields.
std::string ByteHex(std::uint8_t value) {
  return ToHex(std::span(&value, 1));
}

// The high nibble of T0 lists group 1's interface bytes and the low nibble counts the historical
// bytes. So 0x8A names TD1 and then 10 historical bytes.
std::string DescribeT0(std::uint8_t t0) {
  std::string follows;
  for (const auto& [bit, name] : {std::pair{0x10, "TA1"}, std::pair{0x20, "TB1"},
                                  std::pair{0x40, "TC1"}, std::pair{0x80, "TD1"}}) {
    if (t0 & bit) follows += std::string(follows.empty() ? "" : " ") + name;
  }
  return "interface bytes: " + (follows.empty() ? std::string("none") : follows) + "; " +
         CountOf(t0 & 0x0F, "historical byte");
}

// Two-space indent, then the label left-aligned and padded to 11 columns, then the value and the
// meaning when one is given. setw applies only to the label, while std::left stays set on the
// stream.
void Line(std::ostream& out, std::string_view label, const std::string& value,
          const std::string& meaning = {}) {
  out << "  " << std::left << std::setw(11) << label << value;
  if (!meaning.empty()) out << "  " << meaning;
  out << '\n';
}

}  // namespace

// Prints only what BreakDownAtr could read. The TS and T0 lines appear when those bytes are
// present, and the protocols and historical lines only when T0 was read. Problems come last.
void PrintAtr(std::ostream& out, std::span<const std::uint8_t> atr) {
  const AtrBreakdown parts = BreakDownAtr(atr);
  out << "ATR " << ToHex(atr) << '\n';
  if (parts.ts) Line(out, "TS", ByteHex(*parts.ts), parts.convention + " convention");
  if (parts.t0) Line(out, "T0", ByteHex(*parts.t0), DescribeT0(*parts.t0));
  for (const InterfaceByte& byte : parts.interfaceBytes) {
    Line(out, byte.name, ByteHex(byte.value), byte.meaning);
  }
  if (parts.t0) {
    Line(out, "protocols", ProtocolList(parts.protocols));
    Line(out, "historical", parts.historical.empty() ? "none" : ToHex(parts.historical),
         parts.historical.empty() ? "" : "\"" + ToPrintable(parts.historical) + "\"");
  }
  if (parts.tck) {
    Line(out, "TCK", ByteHex(*parts.tck), parts.tckValid ? "correct" : "wrong");
  } else if (parts.t0 && !parts.tckExpected) {
    Line(out, "TCK", "none", "(absent when only T=0 is offered)");
  }
  for (const std::string& problem : parts.problems) out << "  problem: " << problem << '\n';
}

// Same breakdown as PrintAtr, but every key is always present. Bytes that could not be read become
// JSON null, and tck_valid is null rather than false when there is no TCK.
Json AtrJson(std::span<const std::uint8_t> atr) {
  const AtrBreakdown parts = BreakDownAtr(atr);
  Json json = Json::MakeObject({{"hex", ToHex(atr, "")}});
  json.Set("ts", parts.ts ? Json(ByteHex(*parts.ts)) : Json());
  json.Set("convention", parts.convention);
  json.Set("t0", parts.t0 ? Json(ByteHex(*parts.t0)) : Json());
  Json interface = Json::MakeArray();
  for (const InterfaceByte& byte : parts.interfaceBytes) {
    interface.Push(Json::MakeObject(
        {{"name", byte.name}, {"value", ByteHex(byte.value)}, {"meaning", byte.meaning}}));
  }
  json.Set("interface_bytes", std::move(interface));
  Json protocols = Json::MakeArray();
  for (const int protocol : parts.protocols) protocols.Push(protocol);
  json.Set("protocols", std::move(protocols));
  json.Set("historical", ToHex(parts.historical, ""));
  json.Set("historical_text", ToPrintable(parts.historical));
  json.Set("tck", parts.tck ? Json(ByteHex(*parts.tck)) : Json());
  json.Set("tck_valid", parts.tck ? Json(parts.tckValid) : Json());
  Json problems = Json::MakeArray();
  for (const std::string& problem : parts.problems) problems.Push(problem);
  json.Set("problems", std::move(problems));
  return json;
}

}  // namespace talven::tool
