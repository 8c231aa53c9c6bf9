// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// talven script NAME FILE|-: run an APDU script against a reader.
#include <array>
#include <fstream>
#include <iostream>

#include "talvenreader.h"
#include "tools/talven/command.h"
#include "tools/talven/errors.h"
#include "tools/talven/exchange_output.h"
#include "tools/talven/interrupts.h"
#include "tools/talven/reader_session.h"
#include "tools/talven/script.h"

namespace talven::tool {

namespace {

// "-" reads standard input; any other path is opened as a file, and a failed open is an InputError
// with exit status 2.
std::vector<ScriptLine> ReadScript(const std::string& path) {
  // A stop request cuts a read short (standard input, a FIFO): the script
  // read so far is not judged then.
  try {
    std::ifstream file;
    if (path != "-") {
      file.open(path);
      if (!file) throw InputError("cannot read the script \"" + path + "\"");
    }
    std::vector<ScriptLine> lines = ParseScript(path == "-" ? std::cin : file);
    // A stop request can end a read early and leave a short but well-formed script, so the check
    // comes after parsing and reports Interrupted rather than returning partial lines.
    StopIfInterrupted();
    return lines;
  } catch (const Interrupted&) {
    throw;
  } catch (const ToolError&) {
    // A parse error caused by a read cut short becomes Interrupted when a stop request is pending,
    // so the exit status is 128 + the signal instead of 2.
    StopIfInterrupted();
    throw;
  }
}

int RunScript(const Arguments& args, Output& output) {
  const auto& words = args.Words();
  if (words.size() != 2) throw UsageError("script takes a reader name and a script file (or -)");
  // The whole script is read and checked before the reader session is opened, so a malformed line
  // sends nothing.
  const std::vector<ScriptLine> lines = ReadScript(words[1]);

  // The reader's name goes into the report before the session is opened.
  output.Report().Set("reader", words[0]);
  ReaderSession reader(words[0], output.Trace());
  // With --reset, the card is reset and its ATR shown before the first APDU; a failed reset throws
  // and no APDU is sent.
  if (args.Has("reset")) ResetBeforeApdus(reader, output);

  int exitCode = kExitOk;
  Json& exchanges = output.Report().Set("exchanges", Json::MakeArray());
  for (const ScriptLine& line : lines) {
    output.Text() << "# line " << line.number << '\n';
    const Exchange exchange = reader.Transmit(line.apdu);
    PrintExchange(output.Text(), exchange);
    // Each exchange is printed and flushed before the next one is sent.
    output.Flush();
    Json entry = ExchangeJson(exchange);
    entry.Set("line", line.number);
    const Meaning meaning = Explain(exchange.statusWord, Call::kTransmit);
    // A line with an expected status word is judged only by that pattern, never by severity; e.g.
    // with "= 90xx", 9000 passes and 6A82 stops the script with exit status 1.
    if (line.expected) {
      const bool matched = line.expected->Matches(exchange.statusWord);
      entry.Set("expected", line.expected->text);
      entry.Set("matched", matched);
      // The entry is pushed before the match is checked, so the report also holds the exchange
      // that failed to match.
      exchanges.Push(std::move(entry));
      StopIfInterrupted();  // the exchange is shown; the next is not begun
      if (!matched) {
        throw Failure("line " + std::to_string(line.number) + ": expected " + line.expected->text +
                      ", got " + DescribeStatusWord(exchange.statusWord, Call::kTransmit) +
                      "; script stopped");
      }
      continue;
    }
    exchanges.Push(std::move(entry));
    StopIfInterrupted();
    // With no expectation, one of the library's own codes stops the script at once; the message
    // comes from LibraryFailure for this reader.
    if (meaning.fromLibrary) {
      throw Failure("line " + std::to_string(line.number) + ": " +
                    LibraryFailure(exchange, words[0]) + "; script stopped");
    }
    // A card error status word does not stop the script; it only makes the final exit status 1.
    // Warnings leave the exit status at 0.
    if (meaning.severity == Severity::kError) exitCode = kExitFailure;
  }
  return exitCode;
}

// The command's options: --reset, which takes no value, and the shared trace option.
constexpr std::array kOptions = {
    OptionSpec{"reset", "", "reset the card (ICC_reset) before the first APDU"}, kTraceOption};

}  // namespace

const Command kScriptCommand = {
    "script",
    "script NAME FILE|- [--reset]",
    "run an APDU script (a file, or - for stdin)",
    "One APDU a line, in hex; \"#\" starts a comment. A line may end with \"= SW\", the\n"
    "status word it must get (x for any digit); a mismatch stops the script:\n"
    "\n"
    "  # select the application, then fetch 8 bytes of challenge\n"
    "  00 A4 04 00 07 A0 00 00 07 77 54 52   = 9000\n"
    "  00 84 00 00 08                        = 90xx\n"
    "\n"
    "The whole script is checked before anything is sent. Exit status 1 on a mismatch,\n"
    "on an error status word no line expected, and on the library's own failure codes.\n",
    kOptions,
    RunScript,
};

}  // namespace talven::tool
