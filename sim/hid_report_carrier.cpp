// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "sim/hid_report_carrier.h"

#include <algorithm>

namespace talven::sim {

HidReportCarrier::HidReportCarrier(SimulatedCardReader& reader, std::size_t inputReportLength,
                                   std::size_t outputReportLength)
    : reader_(reader), inputLength_(inputReportLength), outputLength_(outputReportLength) {}

// Byte 0 of each report is the report ID and is skipped. The remaining bytes gather in frame_
// across reports until the frame is whole, so one frame can span several reports. With 8-byte
// reports, a frame whose third byte is 05 is 8 bytes long: 7 come from the first report and 1 from
// the second.
void HidReportCarrier::WriteOutputReport(std::span<const std::uint8_t> report) {
  // An empty report, or one holding only the report ID, carries no frame bytes.
  if (report.size() < 2) return;
  // The host sends whole reports; a shorter one brings what it has.
  const auto payload = report.subspan(1, std::min(report.size(), outputLength_) - 1);
  for (const std::uint8_t byte : payload) {
    frame_.push_back(byte);
    // The third byte counts the bytes after the three-byte header. At 3 + frame_[2] bytes the
    // frame is handed to the reader, and the response is queued at once.
    if (frame_.size() >= 3 && frame_.size() == 3u + frame_[2]) {
      QueueResponseFrame(reader_.HandleFrame(frame_));
      frame_.clear();
      return;  // the rest of this report is fill
    }
  }
}

bool HidReportCarrier::ReadInputReport(std::vector<std::uint8_t>& report) {
  if (input_.empty()) return false;
  report = std::move(input_.front());
  input_.pop_front();
  return true;
}

// Each report holds up to inputLength_ - 1 frame bytes behind the report ID. A 10-byte frame in
// 8-byte reports gives 7 bytes, then 3 bytes plus 4 zero bytes. With an input length of 0 or 1
// there is no room, and nothing is queued.
void HidReportCarrier::QueueResponseFrame(std::span<const std::uint8_t> frame) {
  const std::size_t payload = inputLength_ > 1 ? inputLength_ - 1 : 0;
  if (payload == 0) return;
  for (std::size_t at = 0; at < frame.size();) {
    std::vector<std::uint8_t> report(inputLength_, 0x00);
    report[0] = inputReportId_;
    const std::size_t n = std::min(payload, frame.size() - at);
    std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(at), n, report.begin() + 1);
    input_.push_back(std::move(report));
    at += n;
  }
}

}  // namespace talven::sim
