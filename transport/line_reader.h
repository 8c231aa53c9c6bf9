// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A hardware reader on a line that the library keeps in step: the one place
// where the rules of docs/answers.md are kept, for serial and HID readers
// alike. Before a command, input that waits is dropped and puts the line out
// of step; on a line out of step, input is dropped until it is quiet, and the
// exchange is suspect: it hands its frame over only after a whole answer time
// of quiet behind it. A frame shorter than a status word or the command's own
// head coming back is no answer. A bare 61 xx taken by a suspect exchange
// makes input found before the call's GET RESPONSE fail the call. One reader
// of the process holds a line.
//
// A reader kind gives its timing as data and supplies only what differs:
// how to look at its line without waiting, how to drop or listen for input
// for a while, how to send a frame, and how to take the bytes of one answer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "reader/reader.h"
#include "transport/line_state.h"

namespace talven {

// The times of one reader kind's line, in milliseconds.
struct LineTiming {
  // After a fault, late input is still dropped this long before the next
  // command goes out.
  std::uint32_t graceMs;
  // A line without input this long is quiet.
  std::uint32_t quietMs;
  // A line still sending this long after the grace fails the command unsent.
  std::uint32_t maxDiscardMs;
  // How long a suspect exchange listens behind its frame: the kind's whole
  // answer time, so that a stale frame is followed by the command's own
  // answer within it.
  std::uint32_t suspectWindowMs;
};

class LineReader : public Reader {
 public:
  // Closing leaves the line's state as it is, for the next reader on it.
  bool Close() override;
  ReaderHandle MoveHandle(ReaderHandle lowest) override;
  // One command and its answer under the line's rules.
  FrameResult Exchange(std::span<const std::uint8_t> command, std::span<std::uint8_t> response,
                       std::uint32_t& received, int channel) final;

 protected:
  explicit LineReader(const LineTiming& timing) : timing_(timing) {}

  // What came on the line while the kind looked or listened.
  enum class Input : std::uint8_t { kNone, kCame, kFailed };

  // Takes the line of that name as the last reader on it left it; false when
  // another reader of the process holds it (or memory ran out).
  bool JoinLine(std::string_view name);
  void LeaveLine() { line_.Leave(); }
  // Input or a line error found outside an exchange: the next command clears
  // the line first. No answer is owed, so only the quiet counts.
  void MarkUnaskedInput();

  // ---- What the reader kind supplies ----------------------------------

  // One look at the line without waiting: kCame when input waits (the kind
  // may drop it already), kFailed when the line failed (the kind traces why).
  virtual Input LookAtLine() = 0;
  // Drops input that waits, showing it in the trace as discarded input, or,
  // with a `failure`, as the cause of a failed exchange; when none waits,
  // waits up to `waitMs` for some (a kind may take what comes at once).
  virtual Input ReadStray(std::uint32_t waitMs, const char* failure) = 0;
  // Sends the command frame, and makes any pause the reader needs after it.
  virtual FrameResult SendCommand(std::span<const std::uint8_t> command, int channel) = 0;
  // Takes the bytes of one answer (behind its length byte) by the kind's
  // deadline and sets `answer` to where they are: in `response`, or in the
  // kind's own buffer. kDeviceFailed when no whole single frame came.
  virtual FrameResult TakeAnswer(std::span<std::uint8_t> response,
                                 std::span<const std::uint8_t>& answer) = 0;

 private:
  // How the next exchange stands, once what waited is dropped; nothing when
  // the command must not go (the line failed, or did not fall quiet).
  std::optional<ExchangeStep> BringInStep();
  // Drops input until the line has been quiet for quietMs and `graceMs` have
  // passed; `droppedAny` tells whether anything came. False when the line
  // fails or does not fall quiet within maxDiscardMs after the grace.
  bool DropUntilQuiet(std::uint32_t graceMs, bool& droppedAny);
  // Listens behind a whole frame for the suspect window: true when nothing
  // came and the line stood.
  bool StaysQuiet();
  // The exchange failed: part of an answer, an answer still to come, or one
  // more frame may follow.
  FrameResult Fail(std::uint32_t& received);

  const LineTiming timing_;
  LineState line_;
  // A suspect exchange took a bare 61 xx: the call's GET RESPONSE follows,
  // and input found before it shows that the 61 xx may have been stale.
  bool getResponseDue_ = false;
};

}  // namespace talven
