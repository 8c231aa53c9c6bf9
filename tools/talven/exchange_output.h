// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// One APDU exchange for people (command, answer data in hex and ASCII,
// status word and its meaning) and for scripts (a JSON object).
#pragma once

#include <ostream>

#include "tools/talven/json.h"
#include "tools/talven/output.h"
#include "tools/talven/reader_session.h"
#include "tools/talven/status_words.h"

namespace talven::tool {

void PrintExchange(std::ostream& out, const Exchange& exchange);
Json ExchangeJson(const Exchange& exchange);

// "90 00  success"
std::string DescribeStatusWord(std::uint32_t statusWord, Call call);

// Whether an exchange ended in failure: one of the library's own codes or a
// card error (warnings and success are not).
bool IsFailure(std::uint32_t statusWord, Call call);

// Why the library's own code on an exchange ends the run, for the reader at
// hand: "the library answered 0xFFFF: ...".
std::string LibraryFailure(const Exchange& exchange, const std::string& readerName);

// --reset of apdu and script: resets the card and shows the ATR; throws
// when the reset fails.
void ResetBeforeApdus(ReaderSession& reader, Output& output);

}  // namespace talven::tool
