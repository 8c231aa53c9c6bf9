// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Carries reader frames in HID reports to and from a simulated card reader,
// as a USB HID reader does.
//
// Output reports (report ID first) bring chunks of a command frame; the frame
// ends where its length byte says, and the rest of that report is fill. Each
// response frame goes back in input reports of the device's input length:
// report ID, then the frame's bytes, the last report zero-filled.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <utility>
#include <vector>

#include "sim/simulated_card_reader.h"

namespace talven::sim {

class HidReportCarrier {
 public:
  // Report lengths count the report-ID byte, as Windows states them.
  HidReportCarrier(SimulatedCardReader& reader, std::size_t inputReportLength,
                   std::size_t outputReportLength);

  // One output report from the host.
  void WriteOutputReport(std::span<const std::uint8_t> report);
  // The next input report for the host, or false when none is waiting.
  bool ReadInputReport(std::vector<std::uint8_t>& report);
  std::size_t InputReportsWaiting() const { return input_.size(); }

  // Queues a response frame (length byte first) as the device would send it,
  // whatever the simulated reader would have answered.
  void QueueResponseFrame(std::span<const std::uint8_t> frame);
  // Queues one input report exactly as given, of any length, as a device that
  // breaks the rules might send it.
  void QueueInputReport(std::vector<std::uint8_t> report) { input_.push_back(std::move(report)); }
  // Forgets the input reports not yet read, as if they had been lost.
  void DropInput() { input_.clear(); }
  // The report-ID byte put in front of input reports (0 unless a test wants
  // to see that it is ignored).
  void SetInputReportId(std::uint8_t id) { inputReportId_ = id; }

 private:
  SimulatedCardReader& reader_;
  std::size_t inputLength_;
  std::size_t outputLength_;
  std::uint8_t inputReportId_ = 0;
  std::vector<std::uint8_t> frame_;  // the command frame being collected
  std::deque<std::vector<std::uint8_t>> input_;
};

}  // namespace talven::sim
