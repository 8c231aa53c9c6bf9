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
// What the reader and its card answer, command by command, and what the card
// holds is written once, in docs/tools.md ("The simulated card");
// tests/simulated_card_reference_test.cpp runs that page's examples against
// this class, so that the two cannot drift apart.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace talven::sim {

struct CardOptions {
  std::vector<std::uint8_t> atr = {0x3B, 0x8A, 0x80, 0x01, 0x54, 0x61, 0x6C, 0x76,
                                   0x65, 0x6E, 0x43, 0x61, 0x72, 0x64, 0x1B};
  bool cardPresent = true;
  // GET CHALLENGE's bytes come from this seed, the same on every run; without
  // one, from a seed of the system's random source, fresh for each reader.
  std::optional<std::uint32_t> challengeSeed = std::nullopt;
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
  std::vector<std::uint8_t> SelectFile(std::uint8_t p1, std::uint8_t p2,
                                       std::span<const std::uint8_t> fileId);
  std::vector<std::uint8_t> GetChallenge(std::span<const std::uint8_t> apdu);
  std::vector<std::uint8_t> ReadBinary(std::span<const std::uint8_t> apdu);
  std::vector<std::uint8_t> GetResponse(std::span<const std::uint8_t> apdu);
  std::vector<std::uint8_t> Pend(std::vector<std::uint8_t> data, int bareHops);

  CardOptions options_;
  std::vector<std::vector<std::uint8_t>> frames_;
  std::vector<std::uint8_t> pending_;  // data waiting for GET RESPONSE
  int bareHops_ = 0;                   // bare 61 xx answers still to give
  std::uint16_t selectedFile_ = 0;     // 0: no EF selected
  std::mt19937 challenge_;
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
