// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The Linux HID report-descriptor parser on arbitrary descriptors: it must
// never read past the descriptor, and the lengths it gives are 0 (no such
// report) or a payload of at least one byte plus the report-ID byte.
//
// Input: the descriptor, as it stands.
#include "fuzz/fuzz_support.h"
#include "platform/linux/hid_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the descriptor's size, so that a read past it shows.
  const std::vector<std::uint8_t> descriptor(data, data + size);
  const auto layout = talven::platform::linux_os::ParseHidReportDescriptor(descriptor);
  if (layout) {
    FUZZ_CHECK(layout->lengths.input == 0 || layout->lengths.input >= 2);
    FUZZ_CHECK(layout->lengths.output == 0 || layout->lengths.output >= 2);
  }
  return 0;
}
