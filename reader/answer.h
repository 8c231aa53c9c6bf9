// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What a reader operation (Transmit, ResetCard, ResetTerminal) came to:
// either the status word SW1 SW2 that the card or the terminal sent, or a
// fault that the library found itself where neither answered. The two never
// mix: a card or terminal may send any status word, 62 00 and FF FF among
// them, and it stays theirs. Only the export layer (api/result_codes.h) turns
// an Answer into the numbers that callers of the library see.
#pragma once

#include <cstdint>

#include "reader/status_words.h"

namespace talven {

// What the library itself found, when no status word is the answer.
enum class Fault : std::uint8_t {
  kNone,            // the card or terminal answered: the status word is the answer
  kUnknownHandle,   // no open reader has the handle
  kNullPointer,     // a pointer that the call needs is null: nothing was done
  kEmptyCommand,    // the command length is 0: nothing was done
  kCommandTooLong,  // the command is longer than a frame carries: nothing was done
  kNoAnswer,        // the device did not take the frame, or gave no usable answer
  kAnswerTooLong,   // the answer's data is longer than the caller's buffer
  kNoApduExchange,  // the reader kind exchanges no APDUs (a file-backed card)
  kNoCard,          // a file-backed card that had no card image at its open
  kCardImageError,  // a file-backed card whose image or ATR cannot be handed over
};

class Answer {
 public:
  // The status word that the card or the terminal sent.
  static constexpr Answer StatusWord(std::uint16_t statusWord) {
    return Answer(Fault::kNone, statusWord);
  }
  static constexpr Answer StatusWord(std::uint8_t sw1, std::uint8_t sw2) {
    return StatusWord(static_cast<std::uint16_t>(sw1 << 8 | sw2));
  }
  // 90 00: done, as a card or terminal says it (and a file-backed card, which
  // plays both).
  static constexpr Answer Success() { return StatusWord(sw::kSuccess); }
  // A fault of the library's own; `fault` is never kNone.
  static constexpr Answer Failure(Fault fault) { return Answer(fault, 0); }

  constexpr Fault GetFault() const { return fault_; }
  constexpr bool IsFault() const { return fault_ != Fault::kNone; }
  constexpr bool Is(Fault fault) const { return fault_ == fault; }
  // The status word sent; 0 for a fault.
  constexpr std::uint16_t GetStatusWord() const { return statusWord_; }
  // The card or terminal answered 90 00.
  constexpr bool IsSuccess() const { return !IsFault() && statusWord_ == sw::kSuccess; }

  friend constexpr bool operator==(const Answer&, const Answer&) = default;

 private:
  constexpr Answer(Fault fault, std::uint16_t statusWord)
      : fault_(fault), statusWord_(statusWord) {}

  Fault fault_;
  std::uint16_t statusWord_;
};

}  // namespace talven
