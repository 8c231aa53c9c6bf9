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
// others, is the line discipline's business (LineReader, docs/answers.md):
// this class only looks at the port, drops or listens for input, writes a
// frame and takes the bytes of one.
#pragma once

#include <array>
#include <cstdint>

#include "transport/line_reader.h"

namespace talven {

class SerialReader : public LineReader {
 public:
  // The whole answer must have come this long after the end of the write.
  static constexpr std::uint32_t kDeadlineMs = 1000;
  // A gap in the input of quietMs ends a frame's bytes even behind a USB
  // serial adapter, which passes bytes on in bursts up to 16 ms apart; at
  // 9600 baud it is about 20 character times. A late answer is dropped for
  // graceMs after a failed exchange; one later than that lands in the next
  // exchange, which is suspect and so fails instead of taking it.
  static constexpr LineTiming kTiming{
      .graceMs = 500, .quietMs = 20, .maxDiscardMs = 1000, .suspectWindowMs = kDeadlineMs};

  SerialReader() : LineReader(kTiming) {}
  // Leaves the port open: only Close closes it.
  ~SerialReader() override = default;

  // QueryStatus stays the base one: a serial name is never looked up.
  ReaderHandle Open(const char* name) override;
  bool ReadRaw(std::span<std::uint8_t> buffer, std::uint32_t& delivered) override;
  bool WriteRaw(std::span<const std::uint8_t> bytes) override;
  // One poll, nothing sent: false when the line has hung up or the port
  // fails. Input or a line error it finds puts the line out of step.
  bool LineIsUp() override;

 private:
  // Polls the port for one frame until it is whole, a line error shows, the
  // line hangs up, or kDeadlineMs have passed since the write.
  FrameResult TakeAnswer(std::span<std::uint8_t> response,
                         std::span<const std::uint8_t>& answer) override;
  // One write.
  FrameResult SendCommand(std::span<const std::uint8_t> command, int channel) override;
  // One poll.
  Input LookAtLine() override;
  // A poll, and a read of what waits or else a wait for input.
  Input ReadStray(std::uint32_t waitMs, const char* failure) override;

  // Room for the longest frame (its length byte and 255 bytes) and as much
  // again: what comes beyond a frame's end is read to be shown in the trace.
  std::array<std::uint8_t, 512> frame_{};
};

}  // namespace talven
