// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// How GoogleTest shows a reader's Answer in a failed check: the fault's name,
// or the status word in hex.
#pragma once

#include <iomanip>
#include <ostream>

#include "reader/answer.h"

namespace talven {

inline const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kNone:
      return "none";
    case Fault::kUnknownHandle:
      return "unknown handle";
    case Fault::kNullPointer:
      return "null pointer";
    case Fault::kEmptyCommand:
      return "empty command";
    case Fault::kCommandTooLong:
      return "command too long";
    case Fault::kNoAnswer:
      return "no answer";
    case Fault::kAnswerTooLong:
      return "answer too long";
    case Fault::kNoApduExchange:
      return "no APDU exchange";
    case Fault::kNoCard:
      return "no card";
    case Fault::kCardImageError:
      return "card image error";
  }
  return "?";
}

inline void PrintTo(const Answer& answer, std::ostream* os) {
  if (answer.IsFault()) {
    *os << "fault: " << FaultName(answer.GetFault());
  } else {
    *os << "status word " << std::hex << std::uppercase << std::setw(4) << std::setfill('0')
        << answer.GetStatusWord() << std::dec;
  }
}

}  // namespace talven
