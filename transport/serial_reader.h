// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A card reader on a serial port; the whole reader name is the port's name.
//
// Command frames go out in one write each; the response frame comes back as
// a plain byte stream (length byte, then that many bytes), collected by
// polling the port until the frame is complete, a line error shows, the line
// hangs up, or 1000 ms have passed since the write.
//
// Which bytes count as the answer to a command, and what happens to the
// others, is the line's business (LineState): before each command, input
// that waits is dropped and puts the line out of step; after a failure, or
// such input, the line is suspect, and the next exchange hands over its frame
// only when nothing follows it for a whole answer time. docs/answers.md has
// the whole story.
#pragma once

#include <optional>

#include "reader/reader.h"
#include "transport/line_state.h"

namespace talven {

class SerialReader : public Reader {
 public:
  // A gap in the input this long ends a frame's bytes even behind a USB
  // serial adapter, which passes bytes on in bursts up to 16 ms apart; at
  // 9600 baud it is about 20 character times.
  static constexpr std::uint32_t kQuietMs = 20;
  // How long after a failed exchange a late answer is still dropped before
  // the next command goes out; one later than that lands in the next
  // exchange, which is suspect and so fails instead of taking it.
  static constexpr std::uint32_t kGraceMs = 500;
  // The whole answer must have come this long after the end of the write; a
  // suspect exchange listens this long behind its frame for a second one.
  static constexpr std::uint32_t kDeadlineMs = 1000;
  // A line that never falls quiet for this long fails the command unsent.
  static constexpr std::uint32_t kMaxDiscardMs = 1000;

  SerialReader() = default;
  // Leaves the port open: only Close closes it.
  ~SerialReader() override = default;

  // QueryStatus stays the base one: a serial name is never looked up.
  // Closing leaves the line's state as it is, for the next reader on it.
  bool Close() override;
  ReaderHandle Open(const char* name) override;
  ReaderHandle MoveHandle(ReaderHandle lowest) override;
  FrameResult Exchange(std::span<const std::uint8_t> command, std::span<std::uint8_t> response,
                       std::uint32_t& received, int channel) override;
  bool ReadRaw(std::span<std::uint8_t> buffer, std::uint32_t& delivered) override;
  bool WriteRaw(std::span<const std::uint8_t> bytes) override;
  // One poll, nothing sent: false when the line has hung up or the port
  // fails. Input or a line error it finds puts the line out of step.
  bool LineIsUp() override;

 private:
  // Makes sure that nothing an earlier exchange left or caused can be taken
  // for the next answer (see above). Nothing when the command must not go:
  // the port failed, or the line did not fall quiet.
  std::optional<ExchangeStep> BringInStep();
  // Reads the answer to `command`, sent on `channel`: one frame, at least a
  // status word, and not the command's head coming back. On a suspect line,
  // only once the line has stayed quiet behind it for kDeadlineMs.
  FrameResult ReceiveAnswer(std::span<const std::uint8_t> command, int channel,
                            std::span<std::uint8_t> response, std::uint32_t& received,
                            bool suspect);
  // Reads and drops input until the line has been quiet for `quietMs` and
  // `graceMs` have passed; `droppedAny` tells whether anything came. False when the port fails or
  // does not fall quiet within kMaxDiscardMs after the grace.
  bool DiscardInput(std::uint32_t graceMs, std::uint32_t quietMs, bool& droppedAny);

  LineState line_;
  // A suspect exchange took a bare 61 xx: the call's GET RESPONSE follows,
  // and input found before it shows that the 61 xx may have been stale.
  bool getResponseDue_ = false;
};

}  // namespace talven
