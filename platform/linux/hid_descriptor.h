// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Report lengths from a HID report descriptor, as Windows states them in
// HIDP_CAPS: the longest input and output report in bytes, each counting the
// report-ID byte (present or not), 0 when the device has no such report.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/platform.h"

namespace talven::platform::linux_os {

struct HidReportLayout {
  HidReportLengths lengths;
  bool numberedReports = false;  // the descriptor declares report IDs
};

// nullopt for a malformed descriptor: an item running past the end, a Pop
// without a Push, report ID 0, or a report too long for a 16-bit length.
std::optional<HidReportLayout> ParseHidReportDescriptor(std::span<const std::uint8_t> descriptor);

}  // namespace talven::platform::linux_os
