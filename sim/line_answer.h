// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// How the simulated reader's answers go out on a serial line, and the hook
// through which a test or the simulator tool changes that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace talven::sim {

// One answer on the line. The line server fills it with the simulated
// reader's response frame and its default delay; a LineScript may change any
// of it before it goes out.
struct LineAnswer {
  // The bytes that go on the line, normally the response frame (length byte,
  // data, SW1 SW2). Empty: the reader stays silent.
  std::vector<std::uint8_t> bytes;
  // Silence before the first byte.
  std::uint32_t delayMs = 0;
  // 0: all bytes in one write. Otherwise writes of at most this many bytes,
  // each batchGapMs after the one before and once the reader has taken it.
  // A gap of some milliseconds keeps the batches apart on a busy machine.
  std::size_t batchSize = 0;
  std::uint32_t batchGapMs = 0;
  // Once the reader has taken the last byte, the line hangs up for good.
  bool hangUp = false;
};

// Called for each command frame that reaches the reader, in order; `index`
// counts them from 0. Runs on the server's thread.
using LineScript =
    std::function<void(std::size_t index, std::span<const std::uint8_t> frame, LineAnswer& answer)>;

}  // namespace talven::sim
