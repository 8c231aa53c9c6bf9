// A card reader on a serial port; the whole reader name is the port's name.
//
// Command frames go out in one write each; the response frame comes back as
// a plain byte stream (length byte, then that many bytes), collected by
// polling the port until the frame is complete, a line error shows, the line
// hangs up, or 1000 ms have passed since the write.
//
// A frame carries no sequence number, so an answer that comes after its
// exchange failed would pass for the next command's. After a failed exchange
// the line (not this object: SerialLineState) therefore counts as out of
// step: before the next command on it, from this reader or one opened on the
// line later in this process, what waits in the port and what keeps coming is
// discarded until the line has been quiet for kQuietMs and at least kGraceMs
// have passed since the failure. On a line in step, one look without waiting
// comes before each write: bytes that wait then are no answer to the command
// about to go, so the line counts as out of step, and they and what follows
// them are discarded until the line has been quiet for kQuietMs (a line error
// seen then fails the command unsent, as one during the exchange does). An answer
// whose batch brings bytes beyond the frame's end is no answer either: the
// exchange fails and the line is out of step.
#pragma once

#include "reader/reader.h"
#include "transport/serial_line_state.h"

namespace talven {

class SerialReader : public Reader {
 public:
  // A gap in the input this long ends a frame's bytes even behind a USB
  // serial adapter, which passes bytes on in bursts up to 16 ms apart; at
  // 9600 baud it is about 20 character times.
  static constexpr std::uint32_t kQuietMs = 20;
  // How long after a failed exchange a late answer is still waited for: an
  // answer that comes later than this, and only after the next command went
  // out, may still pass for that command's answer.
  static constexpr std::uint32_t kGraceMs = 500;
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
  // for the next answer (see above). False when the command must not go: the
  // port failed, or the line did not fall quiet.
  bool BringInStep();
  FrameResult ReceiveAnswer(std::span<std::uint8_t> response, std::uint32_t& received);
  // Reads and drops input until the line has been quiet for `quietMs` and
  // `graceMs` have passed. False when the port fails or does not fall quiet
  // within kMaxDiscardMs after the grace.
  bool DiscardInput(std::uint32_t graceMs, std::uint32_t quietMs);

  SerialLineState line_;
};

}  // namespace talven
