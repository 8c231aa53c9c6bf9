// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// talven apdu NAME APDU...: send command APDUs and show the answers.
#include <array>

#include "talvenreader.h"
#include "tools/talven/apdu.h"
#include "tools/talven/command.h"
#include "tools/talven/errors.h"
#include "tools/talven/exchange_output.h"
#include "tools/talven/interrupts.h"
#include "tools/talven/reader_session.h"

namespace talven::tool {

namespace {

// The words are the reader name followed by one APDU each. The result is kExitOk unless some
// status word is an error.
int RunApdu(const Arguments& args, Output& output) {
  const auto& words = args.Words();
  if (words.size() < 2) throw UsageError("apdu takes a reader name and at least one APDU");
  std::vector<Bytes> apdus;
  // Every APDU is parsed before the reader opens, so one malformed APDU stops the command before
  // anything is sent.
  for (std::size_t i = 1; i < words.size(); ++i) apdus.push_back(ParseApdu(words[i]));

  output.Report().Set("reader", words[0]);
  ReaderSession reader(words[0], output.Trace());
  // The reset happens once, before the first APDU only.
  if (args.Has("reset")) ResetBeforeApdus(reader, output);

  int exitCode = kExitOk;
  // A reference into the report, so each pushed exchange lands in the JSON output directly.
  Json& exchanges = output.Report().Set("exchanges", Json::MakeArray());
  for (const Bytes& apdu : apdus) {
    const Exchange exchange = reader.Transmit(apdu);
    PrintExchange(output.Text(), exchange);
    exchanges.Push(ExchangeJson(exchange));
    output.Flush();
    StopIfInterrupted();  // the exchange is shown; the next is not begun
    const Meaning meaning = Explain(exchange.statusWord, Call::kTransmit);
    if (meaning.fromLibrary) {
      // The reader is gone or does not take APDUs: the rest would fail alike.
      throw Failure(LibraryFailure(exchange, words[0]));
    }
    // An error status word only sets exit status 1; the remaining APDUs are still sent.
    if (meaning.severity == Severity::kError) exitCode = kExitFailure;
  }
  return exitCode;
}

// --reset plus the shared --trace, besides --json and --help. Parse rejects any other option.
constexpr std::array kOptions = {
    OptionSpec{"reset", "", "reset the card (ICC_reset) before the first APDU"}, kTraceOption};

}  // namespace

// Registered under "apdu"; `details` is the body of its --help.
const Command kApduCommand = {
    "apdu",
    "apdu NAME APDU... [--reset]",
    "send APDUs, print answers and status words",
    "Each APDU is hex; spaces and colons may stand between bytes (quote them):\n"
    "\"00 A4 04 00 07 A0 00 00 07 77 54 52\" or 00:84:00:00:08. An APDU has 4 to 255\n"
    "bytes. The library fetches pending data with GET RESPONSE after a bare 61 xx. For\n"
    "each APDU the answer data is printed in hex and ASCII, then the status word and\n"
    "its meaning (ISO/IEC 7816-4, or the library's own code).\n"
    "Exit status 1 when a status word is an error; the library's own failure codes\n"
    "(no answer, no reader) also stop the remaining APDUs.\n",
    kOptions,
    RunApdu,
};

}  // namespace talven::tool
