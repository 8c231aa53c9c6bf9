// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A simulated card reader device with a small card in it.
//
// It keeps the device contract that the library relies on: exactly one
// response frame per command frame, never longer than a length byte counts,
// and nothing unasked. Transports wrap it:
// the serial simulator feeds it bytes from a pseudo-terminal, the fake HID
// device feeds it reports, tests call it directly.
//
// Terminal commands (channel 1): 10 00 resets the reader (90 00), 20 00 resets
// the card and answers its ATR and 90 00.
// The card (channel 2) knows:
//   00 A4 04 00 Lc AID        SELECT by name: 61 xx, the FCI waits for GET RESPONSE
//   00 A4 00 00 02 FID        SELECT by file ID (3F00, 2F00, 2F01): 90 00
//   00 B0 P1 P2 Le            READ BINARY of the selected EF (6C xx for a wrong Le)
//   00 84 00 00 Le            GET CHALLENGE: Le bytes (6C FD beyond 253)
//   00 C0 00 00 Le            GET RESPONSE: pending data (data + 61 xx while more waits)
//   80 EE 00 00 Lc data       ECHO: the data back, 90 00
//   80 E2 00 hops Le          CHAIN: Le bytes that take `hops` bare 61 xx answers
//                             to GET RESPONSE before they come
//   84 5E 01 82 10 + 16 bytes and 80 D4 01 00 08 + 8 bytes: 90 00 (pause heads)
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace talven::sim {

struct CardOptions {
  std::vector<std::uint8_t> atr = {0x3B, 0x8A, 0x80, 0x01, 0x54, 0x61, 0x6C, 0x76,
                                   0x65, 0x6E, 0x43, 0x61, 0x72, 0x64, 0x1B};
  bool cardPresent = true;
};

class SimulatedCardReader {
 public:
  explicit SimulatedCardReader(CardOptions options = {});

  // One whole command frame (channel, 00, length, command) in, one whole
  // response frame (length, data, SW1, SW2) out. Every frame is logged.
  std::vector<std::uint8_t> HandleFrame(std::span<const std::uint8_t> frame);

  // The answer (data, SW1, SW2) to one command on a channel.
  std::vector<std::uint8_t> Answer(int channel, std::span<const std::uint8_t> command);

  // Every command frame received, in order.
  const std::vector<std::vector<std::uint8_t>>& Frames() const { return frames_; }

  const CardOptions& Options() const { return options_; }

  // Longest data a response frame can carry before its status word.
  static constexpr std::size_t kMaxData = 253;

 private:
  std::vector<std::uint8_t> AnswerTerminal(std::span<const std::uint8_t> command);
  std::vector<std::uint8_t> AnswerCard(std::span<const std::uint8_t> apdu);
  std::vector<std::uint8_t> Select(std::span<const std::uint8_t> apdu);
  std::vector<std::uint8_t> ReadBinary(std::span<const std::uint8_t> apdu);
  std::vector<std::uint8_t> GetResponse(std::span<const std::uint8_t> apdu);
  std::vector<std::uint8_t> Pend(std::vector<std::uint8_t> data, int bareHops);

  CardOptions options_;
  std::vector<std::vector<std::uint8_t>> frames_;
  std::vector<std::uint8_t> pending_;  // data waiting for GET RESPONSE
  int bareHops_ = 0;                   // bare 61 xx answers still to give
  std::uint16_t selectedFile_ = 0;     // 0: no EF selected
  std::uint32_t challengeState_ = 0x2545F491;
};

// Collects command frames from a byte stream such as a serial line.
class FrameAssembler {
 public:
  void Feed(std::span<const std::uint8_t> bytes);
  // Takes the next complete frame, if one is complete.
  bool Next(std::vector<std::uint8_t>& frame);

 private:
  std::vector<std::uint8_t> buffer_;
};

// The contents of the simulated card's elementary files.
std::vector<std::uint8_t> SimulatedFileContents(std::uint16_t fileId);

}  // namespace talven::sim
