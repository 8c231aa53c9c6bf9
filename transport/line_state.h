// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What the library knows of a reader's line beyond any one reader object:
// who holds it, whether it is in step, and since when it is not.
//
// A frame carries no sequence number, so bytes that are not the answer to
// the command in flight (a late answer, a frame sent twice, unasked input)
// would pass for its answer. A reader that fails an exchange, finds input it
// did not ask for, or sees more than one frame marks its line out of step;
// the line stays suspect until an exchange on it has seen exactly one frame
// and then quiet to its window's end. The mark belongs to the line, not to
// the reader object: a reader opened on it later in this process (after
// CT_close + CT_open, or the PC/SC driver's reopen) finds it.
//
// A line is known by a name: a serial port's key (Platform::SerialPortKey,
// one for every spelling of the port), a HID device's path. At most one
// reader in the process holds a line at a time, whatever the system would
// allow: two readers on one device would get each other's answers.
//
// Every call takes one process-wide lock (Lines::lock, line_state.cpp) for
// a few instructions and takes no other under it; none does I/O, and no
// lock is held when a call returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace talven {

class LineState {
 public:
  enum class JoinResult : std::uint8_t {
    kJoined,
    kInUse,     // another reader of this process holds the line
    kNoMemory,  // nothing joined
  };

  LineState() = default;
  // Leaves the line.
  ~LineState();
  LineState(const LineState&) = delete;
  LineState& operator=(const LineState&) = delete;

  // Takes the line of that name, leaving any line held before, and finds it
  // as the last reader on it left it.
  JoinResult Join(std::string_view name);
  // A line that is in step is forgotten once its reader leaves; one that is
  // out of step is kept for the next reader.
  void Leave();

  // The tick of the event that put the line out of step; nothing when it is
  // in step (or nothing is joined).
  std::optional<std::uint32_t> OutOfStepSince() const;
  void MarkOutOfStep(std::uint32_t since);
  // Back in step, unless the line has been marked again since `since`.
  void MarkInStep(std::uint32_t since);

  struct Entry;  // the registry's record of one line

 private:
  Entry* entry_ = nullptr;
};

// How the next exchange on a line stands, once what waited is dropped.
struct ExchangeStep {
  // Out of step: the exchange hands its frame over only once nothing more
  // has come up to its deadline.
  bool suspect = false;
  std::uint32_t since = 0;    // the tick of the mark, for MarkInStep
  bool inputDropped = false;  // input came, and was dropped, before the command
};

// Dropping input until a line falls quiet: `graceMs` must pass from the
// start and `quietMs` since the last input; a line still sending `maxMs`
// after the grace never falls quiet. Ticks as the platform gives them,
// compared by differences, so that the tick's wrap ends nothing early.
class QuietWatch {
 public:
  enum class Verdict : std::uint8_t { kQuiet, kNeverQuiet, kWait };

  constexpr QuietWatch(std::uint32_t now, std::uint32_t graceMs, std::uint32_t quietMs,
                       std::uint32_t maxMs)
      : start_(now), lastInput_(now), graceMs_(graceMs), quietMs_(quietMs), maxMs_(maxMs) {}

  constexpr void InputAt(std::uint32_t now) { lastInput_ = now; }
  // kWait sets `waitMs` to how long to wait for input next.
  constexpr Verdict Check(std::uint32_t now, std::uint32_t& waitMs) const {
    const std::uint32_t quiet = now - lastInput_;
    const std::uint32_t elapsed = now - start_;
    if (quiet >= quietMs_ && elapsed >= graceMs_) return Verdict::kQuiet;
    if (elapsed >= graceMs_ + maxMs_) return Verdict::kNeverQuiet;
    const std::uint32_t quietLeft = quietMs_ - (quiet < quietMs_ ? quiet : quietMs_);
    const std::uint32_t graceLeft = graceMs_ - (elapsed < graceMs_ ? elapsed : graceMs_);
    waitMs = quietLeft > graceLeft ? quietLeft : graceLeft;
    return Verdict::kWait;
  }

 private:
  std::uint32_t start_;
  std::uint32_t lastInput_;
  std::uint32_t graceMs_;
  std::uint32_t quietMs_;
  std::uint32_t maxMs_;
};

// Forgets every line that no reader holds, and puts the others in step
// (tests: a new scripted device is a new line with a clock of its own).
void ForgetLines();

}  // namespace talven
