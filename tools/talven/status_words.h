// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What a status word means: the library's own codes for the call that gave
// them, then the meanings of ISO/IEC 7816-4.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talven::tool {

enum class Severity { kSuccess, kWarning, kError };

// The entry point that returned the status word: the library's own codes
// differ between them.
enum class Call { kTerminalReset, kCardReset, kTransmit };

struct Meaning {
  Severity severity;
  bool fromLibrary;  // one of the library's own codes, not the card's
  std::string text;
};

Meaning Explain(std::uint32_t statusWord, Call call);

std::string_view SeverityName(Severity severity);

}  // namespace talven::tool
