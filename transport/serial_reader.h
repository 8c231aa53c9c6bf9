// A card reader on a serial port; the whole reader name is the port's name.
//
// Command frames go out in one write each; the response frame comes back as
// a plain byte stream (length byte, then that many bytes), collected by
// polling the port until the frame is complete, a line error shows, the line
// hangs up, or 1000 ms have passed since the write.
//
// A frame carries no sequence number, so an answer that comes after its
// exchange failed would pass for the answer to the next command. After a
// failed exchange the reader therefore counts as out of step: before its next
// command it discards what waits in the port and what keeps coming until the
// line has been quiet for kQuietMs and at least kGraceMs have passed since the
// failure. Open discards what an earlier session left waiting in the port.
// A successful exchange discards nothing: bytes left in the port start the
// next answer.
#pragma once

#include "reader/reader.h"

namespace talven {

class SerialReader : public Reader {
 public:
  // A gap in the input this long ends a frame's bytes even behind a USB
  // serial adapter, which passes bytes on in bursts up to 16 ms apart; at
  // 9600 baud it is about 20 character times.
  static constexpr std::uint32_t kQuietMs = 20;
  // How long after a failed exchange a late answer is still waited for: an
  // answer that comes later than this, and only after the next command went
  // out, still passes for that command's answer.
  static constexpr std::uint32_t kGraceMs = 500;
  // A line that never falls quiet for this long fails the command unsent.
  static constexpr std::uint32_t kMaxDiscardMs = 1000;

  SerialReader() = default;
  // Leaves the port open: only Close closes it.
  ~SerialReader() override = default;

  // QueryStatus stays the base one: a serial name is never looked up.
  std::int32_t Close() override;
  ReaderHandle Open(const char* name) override;
  ReaderHandle MoveHandle(ReaderHandle lowest) override;
  std::uint32_t Exchange(std::span<const std::uint8_t> command, std::span<std::uint8_t> response,
                         std::uint32_t& received, int channel) override;
  std::uint32_t ReadRaw(std::span<std::uint8_t> buffer, std::uint32_t& delivered) override;
  std::uint32_t WriteRaw(std::span<const std::uint8_t> bytes) override;

 private:
  std::uint32_t ReceiveAnswer(std::span<std::uint8_t> response, std::uint32_t& received);
  // Reads and drops input until the line has been quiet for `quietMs` and
  // `graceMs` have passed. False when the port fails or does not fall quiet
  // within kMaxDiscardMs after the grace.
  bool DiscardInput(std::uint32_t graceMs, std::uint32_t quietMs);

  bool outOfStep_ = false;
  std::uint32_t failedAt_ = 0;  // tick of the last failure
};

}  // namespace talven
