// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tests/serial/test_line_script.h"

#include <algorithm>
#include <memory>

namespace talven::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// FF and then `count` bytes counting up from 00.
Bytes LongFrame(std::size_t count) {
  // Since the FF acts as the length byte, LongFrame(255) is 256 bytes: FF, then 00 to FE, which
  // reads as 253 data bytes and the status word FD FE.
  Bytes bytes{0xFF};
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  return bytes;
}

// What earlier line instructions have set for every answer after them.
struct LineMode {
  bool echo = false;
  std::uint32_t delayMs = 0;
  // Every command frame comes back before its answer.
  bool lineEcho = false;
  // Batch size and gap that the echoed frame and its answer go out in, taken from the kLineEcho
  // command's P1 and P2.
  std::size_t lineEchoBatch = 0;
  std::uint32_t lineEchoGapMs = 0;
};

// The caller has checked that apdu holds CLA INS P1 P2; the data starts after index 4, and the Lc
// byte itself is not read.
void Instruct(std::span<const std::uint8_t> apdu, sim::LineAnswer& answer, LineMode& mode) {
  const std::uint8_t p1 = apdu[2];
  const std::uint8_t p2 = apdu[3];
  const Bytes bytes = apdu.size() > 5 ? Bytes(apdu.begin() + 5, apdu.end()) : Bytes{};
  switch (apdu[1]) {
    case kVerbatim:
      answer.bytes = bytes;
      answer.batchSize = p1;
      answer.batchGapMs = p2;
      break;
    case kLongestFrame:
      answer.bytes = LongFrame(255);
      answer.batchSize = p1;
      answer.batchGapMs = p2;
      break;
    case kLate:
      answer.bytes = bytes;
      // P1 and P2 form a big-endian millisecond count: 05 14 gives 0x0514 = 1300 ms.
      answer.delayMs = static_cast<std::uint32_t>(p1 << 8 | p2);
      break;
    case kHangUp:
      // Only the first P1 bytes go out before the hang-up, or all of them if P1 is larger.
      answer.bytes.assign(bytes.begin(), bytes.begin() + std::min<std::size_t>(p1, bytes.size()));
      answer.hangUp = true;
      break;
    case kPastTheLimit:
      // FF and 00 to FD (255 bytes) in one batch leave the announced frame one byte short; 50 ms
      // later the 04 completes it, and AB CD 90 00 take the total to 260.
      answer.bytes = LongFrame(254);
      answer.batchSize = answer.bytes.size();
      answer.batchGapMs = 50;
      answer.bytes.insert(answer.bytes.end(), {0x04, 0xAB, 0xCD, 0x90, 0x00});
      break;
    case kEchoFrames:
      mode.echo = true;
      answer.bytes = {0x02, 0x90, 0x00};
      break;
    case kSlowAnswers:
      // The new delay holds from the next command on, since this answer already took the old one.
      mode.delayMs = static_cast<std::uint32_t>(p1 << 8 | p2);
      answer.bytes = {0x02, 0x90, 0x00};
      break;
    case kLineEcho:
      // The pair 00 FF switches the echo off; any other pair switches it on with those batch
      // settings.
      mode.lineEcho = !(p1 == 0 && p2 == 0xFF);
      mode.lineEchoBatch = p1;
      mode.lineEchoGapMs = p2;
      answer.bytes = {0x02, 0x90, 0x00};
      break;
    default:
      answer.bytes = {0x02, 0x6D, 0x00};
      break;
  }
}

}  // namespace

sim::LineScript TestLineScript() {
  // Shared so that every copy of the returned script sees the modes that earlier commands set.
  auto mode = std::make_shared<LineMode>();
  return [mode](std::size_t, std::span<const std::uint8_t> frame, sim::LineAnswer& answer) {
    // Three header bytes precede the APDU, as in 02 00 05 00 84 00 00 08.
    const std::span<const std::uint8_t> apdu = frame.subspan(3);
    // Set before Instruct, so that a kLate answer's own delay replaces it.
    if (mode->delayMs != 0) answer.delayMs = mode->delayMs;
    // Read before Instruct, so the command that switches the echo on is not echoed, and the one
    // that switches it off still is.
    const bool lineEcho = mode->lineEcho;
    if (apdu.size() >= 4 && apdu[0] == kLineClass) {
      Instruct(apdu, answer, *mode);
    } else if (mode->echo && frame.size() + 2 <= 0xFF) {
      answer.bytes = {static_cast<std::uint8_t>(frame.size() + 2)};
      answer.bytes.insert(answer.bytes.end(), frame.begin(), frame.end());
      answer.bytes.insert(answer.bytes.end(), {0x90, 0x00});
    }
    if (lineEcho) {
      answer.bytes.insert(answer.bytes.begin(), frame.begin(), frame.end());
      answer.batchSize = mode->lineEchoBatch;
      answer.batchGapMs = mode->lineEchoGapMs;
    }
  };
}

// Lc and data are appended only for nonempty bytes, so LineApdu(kLongestFrame) is four bytes.
std::vector<std::uint8_t> LineApdu(LineInstruction instruction, std::uint8_t p1, std::uint8_t p2,
                                   const std::vector<std::uint8_t>& bytes) {
  Bytes apdu{kLineClass, instruction, p1, p2};
  if (!bytes.empty()) {
    apdu.push_back(static_cast<std::uint8_t>(bytes.size()));
    apdu.insert(apdu.end(), bytes.begin(), bytes.end());
  }
  return apdu;
}

}  // namespace talven::testing
