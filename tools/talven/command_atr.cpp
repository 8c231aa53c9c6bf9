// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// talven atr NAME: reset the card and take its answer to reset apart.
#include <array>

#include "talvenreader.h"
#include "tools/talven/atr_output.h"
#include "tools/talven/command.h"
#include "tools/talven/errors.h"
#include "tools/talven/exchange_output.h"
#include "tools/talven/reader_session.h"

namespace talven::tool {
namespace {

// Takes exactly one word, the reader name. It opens the reader and resets the card, then prints
// the ATR only when the reset's status word is TALVEN_SW_SUCCESS.
int RunAtr(const Arguments& args, Output& output) {
  if (args.Words().size() != 1) throw UsageError("atr takes one reader name");
  const std::string& name = args.Words()[0];
  output.Report().Set("reader", name);
  ReaderSession reader(name, output.Trace());
  const CardReset reset = reader.ResetCard();
  // Set before the check, so the status word is already in the report when the failure below is
  // thrown. substr(2) drops HexWord's first two characters.
  output.Report().Set("sw", HexWord(reset.statusWord).substr(2));
  if (reset.statusWord != TALVEN_SW_SUCCESS) {
    throw Failure("the card reset failed: " +
                  DescribeStatusWord(reset.statusWord, Call::kCardReset));
  }
  // Text output begins only after a successful reset.
  output.Text() << "Reader \"" << name << "\"\n";
  PrintAtr(output.Text(), reset.atr);
  output.Report().Set("atr", AtrJson(reset.atr));
  return kExitOk;
}

// Only the shared --trace option.
constexpr std::array kOptions = {kTraceOption};

}  // namespace

const Command kAtrCommand = {
    "atr",
    "atr NAME",
    "reset the card, print its ATR broken down",
    "Opens the reader, resets the card (ICC_reset) and prints the answer to reset in\n"
    "hex and part by part: TS and the convention, T0, each interface byte TAi TBi TCi\n"
    "TDi with what it sets, the protocols offered, the historical bytes and the TCK check.\n",
    kOptions,
    RunAtr,
};

}  // namespace talven::tool
