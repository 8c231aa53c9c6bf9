// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/exchange_output.h"

#include <iomanip>

#include "talvenreader.h"
#include "tools/talven/errors.h"
#include "tools/talven/hex.h"
#include "tools/talven/reader_names.h"

namespace talven::tool {
namespace {

// Answer data is shown 16 bytes a line.
constexpr std::size_t kBytesPerLine = 16;

// HexWord gives "0x" and four digits; dropping the prefix leaves e.g. "6A82".
std::string StatusWordHex(std::uint32_t statusWord) {
  return HexWord(statusWord).substr(2);
}

}  // namespace

// Splits the four digits into two bytes before the meaning, e.g. "6A 82  ...". The library's own
// codes get " (library)" added.
std::string DescribeStatusWord(std::uint32_t statusWord, Call call) {
  const Meaning meaning = Explain(statusWord, call);
  const std::string hex = StatusWordHex(statusWord);
  return hex.substr(0, 2) + " " + hex.substr(2) + "  " + meaning.text +
         (meaning.fromLibrary ? " (library)" : "");
}

// Only Severity::kError counts as failure, so warnings and success give false.
bool IsFailure(std::uint32_t statusWord, Call call) {
  return Explain(statusWord, call).severity == Severity::kError;
}

void PrintExchange(std::ostream& out, const Exchange& exchange) {
  out << "> " << ToHex(exchange.command) << '\n';
  const std::span<const std::uint8_t> data = exchange.data;
  // `at` steps by 16, and the last line takes what remains: 20 bytes give a line of 16 and a line
  // of 4.
  for (std::size_t at = 0; at < data.size(); at += kBytesPerLine) {
    const auto line = data.subspan(at, std::min(kBytesPerLine, data.size() - at));
    // A full line of hex is 47 characters (16 × 3 less one separator). Padding to 48 keeps the
    // ASCII column in place even on a short last line.
    out << "< " << std::left << std::setw(static_cast<int>(kBytesPerLine * 3)) << ToHex(line) << ' '
        << ToPrintable(line) << '\n';
  }
  out << "< " << DescribeStatusWord(exchange.statusWord, Call::kTransmit) << '\n';
}

// The JSON uses compact hex, with no separators, for the command, data and status word, plus the
// meaning's text, its severity, whether it is the library's own code, and the time in
// milliseconds.
Json ExchangeJson(const Exchange& exchange) {
  const Meaning meaning = Explain(exchange.statusWord, Call::kTransmit);
  return Json::MakeObject({{"command", ToHex(exchange.command, "")},
                           {"data", ToHex(exchange.data, "")},
                           {"data_text", ToPrintable(exchange.data)},
                           {"sw", StatusWordHex(exchange.statusWord)},
                           {"meaning", meaning.text},
                           {"severity", SeverityName(meaning.severity)},
                           {"from_library", meaning.fromLibrary},
                           {"ms", exchange.milliseconds}});
}

std::string LibraryFailure(const Exchange& exchange, const std::string& readerName) {
  // 0xFFFF from a FILECARD name gets its own message, because such a reader answers every APDU
  // with that code.
  if (exchange.statusWord == TALVEN_SW_NO_ANSWER &&
      KindOfName(readerName).kind == ReaderKind::kFileCard) {
    return "the library answered 0xFFFF: a file-backed card takes no APDUs, only ICC_reset";
  }
  return "the library answered " + HexWord(exchange.statusWord) + ": " +
         Explain(exchange.statusWord, Call::kTransmit).text;
}

void ResetBeforeApdus(ReaderSession& reader, Output& output) {
  const CardReset reset = reader.ResetCard();
  // Any status word other than TALVEN_SW_SUCCESS throws, before any APDU is sent.
  if (reset.statusWord != TALVEN_SW_SUCCESS) {
    throw Failure("the card reset failed: " +
                  DescribeStatusWord(reset.statusWord, Call::kCardReset));
  }
  output.Text() << "ATR " << ToHex(reset.atr) << '\n';
  output.Report().Set("atr", ToHex(reset.atr, ""));
  output.Flush();
}

}  // namespace talven::tool
