// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Report lengths from HID report descriptors, counted as Windows counts them.
#include "platform/linux/hid_descriptor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim/hid_report_descriptor.h"

namespace talven::platform::linux_os {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The card readers' own descriptor (vendor-defined, 7-byte input and output
// reports, no report IDs), as the emulated devices answer it.
const Bytes kVendorEightByteReports(sim::kReaderReportDescriptor.begin(),
                                    sim::kReaderReportDescriptor.end());

// The boot keyboard of the HID specification: an 8-byte input report
// (modifiers, reserved, six key codes) and a 1-byte LED output report.
const Bytes kBootKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,  // Generic Desktop, Keyboard, Collection
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,  // Key Codes, Usage E0..E7
    0x15, 0x00, 0x25, 0x01,              // Logical 0..1
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02,  // 8 x 1 bit: modifiers
    0x95, 0x01, 0x75, 0x08, 0x81, 0x01,  // 1 x 8 bits: reserved (constant)
    0x95, 0x05, 0x75, 0x01,              // 5 x 1 bit
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05,  // LEDs 1..5
    0x91, 0x02,                          // Output: LEDs
    0x95, 0x01, 0x75, 0x03, 0x91, 0x01,  // 1 x 3 bits: LED padding
    0x95, 0x06, 0x75, 0x08,              // 6 x 8 bits
    0x15, 0x00, 0x25, 0x65,              // Logical 0..101
    0x05, 0x07, 0x19, 0x00, 0x29, 0x65,  // Key Codes 0..101
    0x81, 0x00,                          // Input: key array
    0xC0,
};

// A keyboard (report 1) and a consumer control (report 2) behind report IDs.
const Bytes kNumberedKeyboardAndConsumer = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01,  // Keyboard, Report ID 1
    0x75, 0x01, 0x95, 0x08, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,
    0x15, 0x00, 0x25, 0x01, 0x81, 0x02,                          // 8 bits of modifiers
    0x95, 0x01, 0x75, 0x08, 0x81, 0x01,                          // reserved byte
    0x95, 0x06, 0x75, 0x08, 0x25, 0x65, 0x19, 0x00, 0x29, 0x65,  //
    0x81, 0x00,                                                  // 6 key bytes
    0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05,  //
    0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01,              // LED byte
    0xC0,                                                        //
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02,              // Consumer, Report ID 2
    0x15, 0x00, 0x26, 0xFF, 0x03, 0x19, 0x00, 0x2A, 0xFF, 0x03,  //
    0x75, 0x10, 0x95, 0x01, 0x81, 0x00,                          // one 16-bit usage
    0xC0,
};

// A boot mouse: three input bytes, no output.
const Bytes kBootMouse = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00,  // Mouse, Pointer
    0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01,  // Buttons 1..3
    0x95, 0x03, 0x75, 0x01, 0x81, 0x02,                          // 3 button bits
    0x95, 0x01, 0x75, 0x05, 0x81, 0x01,                          // 5 bits padding
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F,  // X, Y
    0x75, 0x08, 0x95, 0x02, 0x81, 0x06,                          // 2 relative bytes
    0xC0, 0xC0,
};

struct LayoutCase {
  const char* what;
  Bytes descriptor;
  std::uint16_t input;
  std::uint16_t output;
  bool numbered;
};
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.what;
}

class HidDescriptorLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(HidDescriptorLayout, GivesTheLengthsWindowsWouldGive) {
  const auto layout = ParseHidReportDescriptor(GetParam().descriptor);
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(layout->lengths.input, GetParam().input);
  EXPECT_EQ(layout->lengths.output, GetParam().output);
  EXPECT_EQ(layout->numberedReports, GetParam().numbered);
}

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, HidDescriptorLayout,
    ::testing::Values(
        LayoutCase{"card_reader_layout", kVendorEightByteReports, 8, 8, false},
        LayoutCase{"boot_keyboard", kBootKeyboard, 9, 2, false},
        LayoutCase{"numbered_keyboard_and_consumer", kNumberedKeyboardAndConsumer, 9, 2, true},
        LayoutCase{"boot_mouse", kBootMouse, 4, 0, false}, LayoutCase{"empty", {}, 0, 0, false},
        // 12 bits round up to 2 bytes.
        LayoutCase{"partial_byte", {0x75, 0x04, 0x95, 0x03, 0x81, 0x02}, 3, 0, false},
        // Push saves Report Size 8; the 1-bit fields in between do not leak.
        LayoutCase{"push_and_pop",
                   {0x75, 0x08, 0x95, 0x01, 0xA4, 0x75, 0x01, 0x81, 0x02, 0xB4, 0x81, 0x02},
                   3,
                   0,
                   false},
        // Long items are skipped whole, data and all.
        LayoutCase{"long_item",
                   Joined({{0xFE, 0x03, 0x10, 0x81, 0x81, 0x81}, kVendorEightByteReports}), 8, 8,
                   false},
        // Four-byte item data.
        LayoutCase{"four_byte_count",
                   {0x75, 0x08, 0x97, 0x20, 0x00, 0x00, 0x00, 0x91, 0x02},
                   0,
                   33,
                   false}),
    [](const auto& info) { return std::string(info.param.what); });

struct MalformedCase {
  const char* what;
  Bytes descriptor;
};
void PrintTo(const MalformedCase& c, std::ostream* os) {
  *os << c.what;
}

class HidDescriptorMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(HidDescriptorMalformed, IsRefused) {
  EXPECT_FALSE(ParseHidReportDescriptor(GetParam().descriptor).has_value());
}

Bytes Pushes(int n) {
  Bytes pushes(static_cast<std::size_t>(n), 0xA4);
  return pushes;
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, HidDescriptorMalformed,
    ::testing::Values(
        MalformedCase{"item_data_cut_off", {0x75, 0x08, 0x26, 0xFF}},
        MalformedCase{"last_item_cut_off", Bytes(kBootKeyboard.begin(), kBootKeyboard.end() - 2)},
        MalformedCase{"long_item_header_cut_off", {0xFE, 0x05}},
        MalformedCase{"long_item_data_cut_off", {0xFE, 0x05, 0x10, 0x00, 0x00}},
        MalformedCase{"pop_without_push", {0x75, 0x08, 0xB4}},
        MalformedCase{"push_too_deep", Pushes(17)},
        MalformedCase{"report_id_zero", {0x85, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}},
        MalformedCase{"report_id_above_255", {0x86, 0x00, 0x01}},
        MalformedCase{"report_longer_than_16_bits", {0x75, 0x08, 0x96, 0xFF, 0xFF, 0x81, 0x02}},
        MalformedCase{"report_size_times_count_overflows",
                      {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(HidDescriptor, SixteenPushesAreAllowed) {
  Bytes descriptor = Pushes(16);
  descriptor.insert(descriptor.end(), 16, 0xB4);
  EXPECT_TRUE(ParseHidReportDescriptor(descriptor).has_value());
}

}  // namespace
}  // namespace talven::platform::linux_os
