// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What the driver tells pcscd about a reader: its channel ID and USB IDs,
// from the device name alone.
#include "pcsc/reader_identity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "pcsc/device_name.h"
#include "pcsc/pcsc_lite.h"
#include "tests/support/temporary_directory.h"

namespace talven::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The file ttyS7 and a link named reader to it are set up first, because the link's name has no
// digit: the expected channel 0x00010007 for it can only come from the 7 in the target's name.
TEST(ReaderIdentity, ChannelAndUsbIdsComeFromTheDeviceName) {
  ScopedTemporaryDirectory directory;
  std::ofstream(directory.Path() / "ttyS7");
  std::filesystem::create_symlink(directory.Path() / "ttyS7", directory.Path() / "reader");
  // Dereferences the parse result unchecked, so every case text below has to parse as a device
  // name.
  const auto name = [](const std::string& text) { return *pcsc::ParseDeviceName(text); };
  struct Case {
    std::string text;
    std::optional<std::uint32_t> channel;
    // For example, vendor 0x2B7C and product 0xDD04 pack to 0x2B7CDD04.
    std::optional<std::uint32_t> ids;  // vendor << 16 | product
  };
  for (const Case& c : {
           // The number at the end of a name becomes the low half of the channel: 3 in ttyUSB3
           // gives 0x00010003 and 12 in COM12 gives 0x0001000C, while 70000, too large for 16
           // bits, gives no channel.
           Case{"talven:/dev/ttyUSB3", 0x00010003, std::nullopt},
           Case{"talven:COM12", 0x0001000C, std::nullopt},
           Case{"talven:" + (directory.Path() / "reader").string(), 0x00010007, std::nullopt},
           Case{"talven:/dev/talven", std::nullopt, std::nullopt},  // no number to tell
           Case{"talven:/dev/ttyS70000", std::nullopt, std::nullopt},
           Case{"talven:FILECARD3", std::nullopt, std::nullopt},
           Case{"talven:FILECARD3@/tmp/cards2", std::nullopt, std::nullopt},
           Case{"talven:TR750P", std::nullopt, 0x2B7CEE02},
           Case{"talven:LINKSAFE2", std::nullopt, 0x2B7CDD02},
           Case{"usb:2b7c/dd04:libudev:0:/dev/bus/usb/002/013", 0x0020020D, 0x2B7CDD04},
       }) {
    // Failures inside the loop are labelled with the device text of the case that produced them.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pcsc::ChannelIdOf(name(c.text)), c.channel);
    const auto ids = pcsc::UsbIdsOf(name(c.text));
    // The vendor is shifted into the high 16 bits so that one optional can be compared with
    // Case::ids.
    EXPECT_EQ(
        ids ? std::optional<std::uint32_t>(std::uint32_t{ids->vendorId} << 16 | ids->productId)
            : std::nullopt,
        c.ids);
  }
  // Each property is a tag, a length byte and a little-endian value: the maximum APDU data size is
  // reported as 0, and vendor 0x2B7C is written as 7C 2B.
  EXPECT_EQ(pcsc::TlvProperties(name("talven:TR750P")),
            (Bytes{PCSCv2_PART10_PROPERTY_dwMaxAPDUDataSize, 4, 0, 0, 0, 0,
                   PCSCv2_PART10_PROPERTY_wIdVendor, 2, 0x7C, 0x2B,
                   PCSCv2_PART10_PROPERTY_wIdProduct, 2, 0x02, 0xEE}));
}

}  // namespace
}  // namespace talven::testing
