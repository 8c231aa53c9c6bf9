// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The test line: a LineScript through which a test, talking to the simulated
// reader only through the library's entry points, tells the far end of the
// serial line how to answer. It works the same whether the far end is served
// in the test's own process or by another one (tests under Wine).
//
// Command APDUs of class D0 are line instructions, answered as below instead
// of by the card; everything else goes to the simulated reader as usual.
//
//   D0 01 n g Lc bytes   `bytes` as they stand, in batches of n bytes (0: one
//                        write), each g ms after the last and once the
//                        reader has taken it
//   D0 02 n g            FF and the 255 bytes 00..FE, batched as for D0 01
//   D0 03 hi lo Lc bytes `bytes` after a silence of hi*256+lo ms
//   D0 04 n 00 Lc bytes  the first n of `bytes`, then the line hangs up
//   D0 05 00 00          FF and the 254 bytes 00..FD, then, 50 ms later and
//                        once the reader has taken them, 04 AB CD 90 00
//                        (260 bytes in all)
//   D0 06 00 00          90 00; from then on every frame is answered with
//                        the frame itself as data, then 90 00
//   D0 07 hi lo          90 00; from then on every answer comes after a
//                        silence of hi*256+lo ms, as from a reader that takes
//                        its time over each command (D0 03 keeps its own)
//   D0 08 n g            90 00; from the next frame on, every command frame
//                        comes back on the line before its answer, as on a
//                        line that echoes what it is sent: the two in
//                        batches of n bytes g ms apart (0: one write);
//                        D0 08 00 FF turns that off (its own frame still
//                        comes back)
#pragma once

#include <cstdint>
#include <vector>

#include "sim/line_answer.h"

namespace talven::testing {

inline constexpr std::uint8_t kLineClass = 0xD0;

enum LineInstruction : std::uint8_t {
  kVerbatim = 0x01,
  kLongestFrame = 0x02,
  kLate = 0x03,
  kHangUp = 0x04,
  kPastTheLimit = 0x05,
  kEchoFrames = 0x06,
  kSlowAnswers = 0x07,
  kLineEcho = 0x08,
};

// A new test line, with echoing off and answers without delay.
sim::LineScript TestLineScript();

// The APDU of a line instruction.
std::vector<std::uint8_t> LineApdu(LineInstruction instruction, std::uint8_t p1 = 0,
                                   std::uint8_t p2 = 0,
                                   const std::vector<std::uint8_t>& bytes = {});

}  // namespace talven::testing
