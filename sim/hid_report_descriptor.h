// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The report descriptor of the USB HID reader models: vendor-defined, no
// report IDs, 7-byte input and output reports (8 bytes each with the report-ID
// byte, as Windows counts them). A device that plays one of the models
// answers the descriptor requests with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace talven::sim {

inline constexpr std::array<std::uint8_t, 25> kReaderReportDescriptor = {
    0x06, 0x00, 0xFF,  // Usage Page (Vendor Defined 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x07,        //   Report Count (7)
    0x09, 0x01,        //   Usage (1)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x09, 0x01,        //   Usage (1)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0xC0,              // End Collection
};

// The report lengths that descriptor gives, counting the report-ID byte.
inline constexpr std::size_t kReaderInputReportLength = 8;
inline constexpr std::size_t kReaderOutputReportLength = 8;

}  // namespace talven::sim
