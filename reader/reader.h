// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The abstract reader: the operation table that every reader kind fills in.
//
// The command layer (`Transmit`, `ResetCard`, `ResetTerminal`, `Exchange`,
// `SendFrame`, `ReceiveFrame`) is the real behaviour of every hardware reader
// and lives in reader/command_layer.cpp. The device operations have inert
// defaults that the reader kinds replace. Every call from one operation to
// another goes through the table, so a replaced operation is always reached.
//
// A reader takes one call at a time: its owner runs them in turn, the
// registry under the reader's call lock (ReaderEntry::calls, api/), a PC/SC
// slot under its own (ReaderSlot::mutex_, pcsc/). Transmit, ResetCard,
// ResetTerminal, Exchange and the frame and raw calls may block while they
// wait for the device, up to the reader kind's deadlines, and such a lock
// is held as long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "reader/answer.h"
#include "trace/trace.h"

namespace talven {

using ReaderHandle = std::uint32_t;

// Whether a reader of a given name is there, as QueryStatus finds out.
enum class Presence : std::uint8_t {
  kPresent,
  kAbsent,
  kUndetermined,  // the reader kind cannot tell (serial ports; HID services unusable)
};

// What a frame operation (Exchange, SendFrame, ReceiveFrame) came to.
enum class FrameResult : std::uint8_t {
  kCompleted,         // the frame went out, or an answer came and was delivered
  kDeviceFailed,      // the device did not take the frame, or gave no whole answer
  kInvalidArguments,  // nothing to send, a command no frame carries, or no room to
                      // receive: nothing was sent or read
  kAnswerTooLong,     // a whole answer came, longer than the buffer: none of it delivered
};

// Channels of the reader frame.
inline constexpr int kTerminalChannel = 1;
inline constexpr int kCardChannel = 2;

// The most bytes that a frame's length byte counts: a command frame's
// command, or an answer's data and status word.
inline constexpr std::size_t kMaxFramePayload = 255;

// Whether an answer is a bare 61 xx, after which the command layer sends
// GET RESPONSE within the same call.
constexpr bool CallsForGetResponse(std::span<const std::uint8_t> answer) {
  return answer.size() == 2 && answer[0] == sw::kResponseBytesWaiting;
}

// Whether an answer (the bytes behind its length byte) is the head of the
// command frame just sent coming back (channel | 00 | length), as a line
// that echoes what it is sent gives it: no card answers so (its SW1 would be
// 00), and taking it would hand over a status word made of the command.
constexpr bool EchoesCommandHead(std::span<const std::uint8_t> answer,
                                 std::span<const std::uint8_t> command, int channel) {
  // The frame's first `channel` bytes after its own first one, as the
  // length byte `channel` of an answer would count them.
  if (channel < 2 || answer.size() != static_cast<std::size_t>(channel)) return false;
  if (answer[0] != 0x00 || answer[1] != command.size() || answer.size() - 2 > command.size()) {
    return false;
  }
  for (std::size_t i = 2; i < answer.size(); ++i) {
    if (answer[i] != command[i - 2]) return false;
  }
  return true;
}

class Reader {
 public:
  Reader() = default;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // ---- The operation table, in its fixed order --------------------------

  // Whether the reader that the name designates is present, without opening
  // it. Default: kUndetermined, the name not consulted.
  virtual Presence QueryStatus(const char* name);

  // Sends one command of 1 to kMaxFramePayload bytes on `channel` and
  // returns the status word that came, or the fault. *responseLength:
  // capacity of `response` on entry, data bytes delivered on return; 0 after
  // any fault but those of RefusedCommand, which touch nothing.
  virtual Answer Transmit(std::uint32_t commandLength, const std::uint8_t* command,
                          std::uint8_t* responseLength, std::uint8_t* response, int channel);

  // Resets the card; its ATR is the answer's data. *atrLength: capacity on
  // entry, ATR length on return.
  virtual Answer ResetCard(std::uint8_t* atrLength, std::uint8_t* atr);

  // Resets the terminal and returns its status word, or the fault; the data
  // is dropped.
  virtual Answer ResetTerminal();

  // Closes the device: true when closed, false when it stays open. Default:
  // true.
  virtual bool Close();

  // Opens the device that the name designates, stores the handle and returns
  // it; 0 on failure. Default: 0, a plain Reader never opens.
  virtual ReaderHandle Open(const char* name);

  // Releases the object's memory only: a destructor never closes a device.
  virtual ~Reader() = default;

  // Sends one command frame and receives one answer into `response` (its
  // size is the capacity). `received` gets the count of response bytes when
  // an answer came (kCompleted). kInvalidArguments for an empty command or
  // response buffer, or a command that no frame carries.
  virtual FrameResult Exchange(std::span<const std::uint8_t> command,
                               std::span<std::uint8_t> response, std::uint32_t& received,
                               int channel);

  // Delivers at most buffer.size() bytes from the device; `delivered` gets
  // the count (its value on entry is never read; a failure leaves it as it
  // was). True on success. Default: true, nothing moved.
  virtual bool ReadRaw(std::span<std::uint8_t> buffer, std::uint32_t& delivered);

  // Sends the bytes to the device. True on success. Default: true, nothing
  // moved.
  virtual bool WriteRaw(std::span<const std::uint8_t> bytes);

  // Builds the command frame (channel, 00, length, command) and writes it
  // with one WriteRaw. kInvalidArguments for an empty or over-long command.
  virtual FrameResult SendFrame(std::span<const std::uint8_t> command, int channel);

  // Reads one answer with one ReadRaw. kInvalidArguments for an empty buffer.
  virtual FrameResult ReceiveFrame(std::span<std::uint8_t> buffer, std::uint32_t& received);

  // ---- Outside the table ----------------------------------------------------

  // Gives the open device the lowest free handle not below `lowest`, so that
  // it shares no handle with another reader, and returns it; 0 when the
  // handle cannot be changed (the old one then stays). Default: 0.
  //
  // Called with the registry's list lock held (ReaderList::Add, before the
  // reader is registered): it must not block, must talk to no device, and
  // must not call back into the registry. It may take a platform backend's
  // lock (Platform::MoveDevice) and the trace's.
  virtual ReaderHandle MoveHandle(ReaderHandle lowest);

  // Whether the open device's line still stands, found without sending
  // anything or waiting: false when it has hung up or its device reports an
  // error. Default: true, for reader kinds that cannot tell this way.
  virtual bool LineIsUp();

  ReaderHandle GetHandle() const { return handle_; }
  // Who this reader is in the trace: its handle and the time of its open.
  const trace::ReaderMark& TraceMark() const { return traceMark_; }

 protected:
  // The fault that refuses a Transmit before anything is sent or written to
  // the caller's buffers, or kNone: a command length of 0 or beyond a frame's
  // (which the trace tells), then a null pointer. Every reader kind's
  // Transmit asks it first.
  Fault RefusedCommand(std::uint32_t commandLength, const std::uint8_t* command,
                       const std::uint8_t* responseLength, const std::uint8_t* response) const;

  // The pause a reader needs after two particular commands before it is
  // read; every Exchange makes it between the send and the read.
  static void PauseAfterSending(std::span<const std::uint8_t> command);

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
