// A card reader on a serial port; the whole reader name is the port's name.
//
// Command frames go out in one write each; the response frame comes back as
// a plain byte stream (length byte, then that many bytes), collected by
// polling the port until the frame is complete, a line error shows, the line
// hangs up, or 1000 ms have passed since the write. Input is never discarded:
// bytes left in the port start the next answer.
#pragma once

#include "reader/reader.h"

namespace talven {

class SerialReader : public Reader {
 public:
  SerialReader() = default;
  // Leaves the port open: only Close closes it.
  ~SerialReader() override = default;

  // QueryStatus stays the base one: a serial name is never looked up.
  bool Close() override;
  ReaderHandle Open(const char* name) override;
  FrameResult Exchange(std::span<const std::uint8_t> command, std::span<std::uint8_t> response,
                       std::uint32_t& received, int channel) override;
  bool ReadRaw(std::span<std::uint8_t> buffer, std::uint32_t& delivered) override;
  bool WriteRaw(std::span<const std::uint8_t> bytes) override;
};

}  // namespace talven
