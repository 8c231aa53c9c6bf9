// The abstract reader: the operation table that every reader kind fills in.
//
// The command layer (`Transmit`, `ResetCard`, `ResetTerminal`, `Exchange`,
// `SendFrame`, `ReceiveFrame`) is the real behaviour of every hardware reader
// and lives in reader/command_layer.cpp. The device operations have inert
// defaults that the reader kinds replace. Every call from one operation to
// another goes through the table, so a replaced operation is always reached.
#pragma once

#include <cstdint>
#include <span>

#include "trace/trace.h"

namespace talven {

using ReaderHandle = std::uint32_t;

// Status words and codes that cross the library's boundary.
namespace sw {
inline constexpr std::uint32_t kSuccess = 0x9000;
inline constexpr std::uint32_t kMissingArgument = 0x6201;
inline constexpr std::uint32_t kNoAnswer = 0xFFFF;
inline constexpr std::uint32_t kNoCard = 0x6200;
inline constexpr std::uint32_t kCardImageError = 0x6180;
}  // namespace sw

// Reader status values written by QueryStatus.
namespace presence {
inline constexpr std::int32_t kPresent = 100;
inline constexpr std::int32_t kAbsent = 200;
inline constexpr std::int32_t kUndetermined = 500;
}  // namespace presence

// Channels of the reader frame.
inline constexpr int kTerminalChannel = 1;
inline constexpr int kCardChannel = 2;

// Internal failure code of QueryStatus for a null status pointer.
inline constexpr std::int32_t kNullStatusPointer = 50;

class Reader {
 public:
  Reader() = default;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // ---- The operation table, in its fixed order --------------------------

  // Writes the reader's presence (100, 200, 500) to *status and returns 0;
  // 50 for a null status pointer. Default: 500, name not consulted.
  virtual std::int32_t QueryStatus(const char* name, std::int32_t* status);

  // Sends one command (only the low 8 bits of commandLength count) on
  // `channel` and returns the status word. *responseLength: capacity of
  // `response` on entry, data bytes delivered on return.
  virtual std::uint32_t Transmit(std::uint32_t commandLength, const std::uint8_t* command,
                                 std::uint8_t* responseLength, std::uint8_t* response, int channel);

  // Resets the card; its ATR is the answer's data. *atrLength: capacity on
  // entry, ATR length on return.
  virtual std::uint32_t ResetCard(std::uint8_t* atrLength, std::uint8_t* atr);

  // Resets the terminal and returns its status word; the data is dropped.
  virtual std::uint32_t ResetTerminal();

  // Closes the device: 0 when closed, nonzero when not. Default: 0.
  virtual std::int32_t Close();

  // Opens the device that the name designates, stores the handle and returns
  // it; 0 on failure. Default: 0, a plain Reader never opens.
  virtual ReaderHandle Open(const char* name);

  // Releases the object's memory only: a destructor never closes a device.
  virtual ~Reader() = default;

  // Sends one command frame and receives one answer into `response` (its
  // size is the capacity). `received` gets the count of response bytes.
  // 1: an answer came; 0: failure; 0x6201: a missing argument.
  virtual std::uint32_t Exchange(std::span<const std::uint8_t> command,
                                 std::span<std::uint8_t> response, std::uint32_t& received,
                                 int channel);

  // Delivers at most buffer.size() bytes from the device; `delivered` gets
  // the count. Nonzero on success. Default: 1, nothing moved.
  virtual std::uint32_t ReadRaw(std::span<std::uint8_t> buffer, std::uint32_t& delivered);

  // Sends the bytes to the device. Nonzero on success. Default: 1, nothing moved.
  virtual std::uint32_t WriteRaw(std::span<const std::uint8_t> bytes);

  // Builds the command frame (channel, 00, length, command) and writes it
  // with one WriteRaw. 0x6201 for an empty or over-long command.
  virtual std::uint32_t SendFrame(std::span<const std::uint8_t> command, int channel);

  // Reads one answer with one ReadRaw. 0x6201 for an empty buffer.
  virtual std::uint32_t ReceiveFrame(std::span<std::uint8_t> buffer, std::uint32_t& received);

  // ---- Outside the table ----------------------------------------------------

  // Gives the open device the lowest free handle not below `lowest`, so that
  // it shares no handle with another reader, and returns it; 0 when the
  // handle cannot be changed (the old one then stays). Default: 0.
  virtual ReaderHandle MoveHandle(ReaderHandle lowest);

  ReaderHandle GetHandle() const { return handle_; }
  // Who this reader is in the trace: its handle and the time of its open.
  const trace::ReaderMark& TraceMark() const { return traceMark_; }

 protected:
  // Only a reader kind's Open stores a handle; nothing clears it.
  void SetHandle(ReaderHandle handle) {
    handle_ = handle;
    traceMark_ = trace::MarkOpened(handle);
  }

 private:
  ReaderHandle handle_ = 0;
  trace::ReaderMark traceMark_;
};

}  // namespace talven
