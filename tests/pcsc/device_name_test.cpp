// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// DEVICENAME parsing: the names reader.conf.d gives this driver and the
// names pcscd gives a USB reader of one of the models it found plugged in.
#include "pcsc/device_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace talven::testing {
namespace {

// Each case gives a DEVICENAME, whether it parses, and the reader and directory it yields. The
// cases cover the scheme prefix, which must match case exactly, matching outer quotes, and the '@'
// that separates a file card's directory.
TEST(DeviceName, TakesTheLibrarysReaderNameBehindTheSchemeAndAFileCardsDirectory) {
  struct Case {
    const char* text;
    bool valid;
    const char* reader;
    // An empty string means the name has none. An '@' followed by nothing is refused instead.
    const char* directory;
  };
  for (const Case& c : {
           // "talven:FILECARD1@/a@b" splits at the first '@' only, so the directory keeps the
           // second one. Serial paths are never split.
           Case{"talven:/dev/ttyUSB0", true, "/dev/ttyUSB0", ""},
           Case{"talven:LINKSAFE", true, "LINKSAFE", ""},
           Case{"talven:FILECARD1@/var/lib/talven", true, "FILECARD1", "/var/lib/talven"},
           Case{"talven:FILECARD1@/a@b", true, "FILECARD1", "/a@b"},
           Case{"talven:FILECARD7", true, "FILECARD7", ""},
           Case{"talven:/dev/tty@1", true, "/dev/tty@1", ""},  // only file cards take a directory
           // A name in double quotes, as reader.conf.d needs one with a space in it.
           Case{"\"talven:FILECARD1@/var/lib/my cards\"", true, "FILECARD1", "/var/lib/my cards"},
           Case{"\"talven:/dev/ttyUSB0\"", true, "/dev/ttyUSB0", ""},
           Case{"'talven:FILECARD2@/srv/a b'", true, "FILECARD2", "/srv/a b"},
           Case{"\"talven:/dev/ttyUSB0'", false, "", ""},
           Case{"\"talven:/dev/ttyUSB0", false, "", ""},
           Case{"talven:/dev/ttyUSB0\"", true, "/dev/ttyUSB0\"", ""},  // not quoted: as it stands
           Case{"\"\"", false, "", ""},
           Case{"\"", false, "", ""},
           Case{"talven:FILECARD1@", false, "", ""},
           Case{"talven:", false, "", ""},
           Case{"/dev/ttyUSB0", false, "", ""},
           Case{"Talven:/dev/ttyUSB0", false, "", ""},
       }) {
    SCOPED_TRACE(c.text);
    const auto name = pcsc::ParseDeviceName(c.text);
    // ASSERT returns from the whole test body, so one wrong verdict ends every later case too.
    ASSERT_EQ(name.has_value(), c.valid);
    // A refused name has no fields to compare.
    if (!name) continue;
    EXPECT_EQ(name->reader, c.reader);
    EXPECT_EQ(name->directory, c.directory);
  }
}

// A name of the form usb:VVVV/PPPP:libudev:I:/dev/bus/usb/BBB/AAA parses when the hex ids are
// known models. Case does not matter in the ids. The bus and address must be exactly three digits,
// the interface must be present, and nothing may follow the address.
TEST(DeviceName, TakesPcscdsNameOfAPluggedInReaderOfOneOfTheModels) {
  struct Case {
    const char* text;
    const char* model;  // nullptr: refused
    // The place is given in the order the checks below read it: vendorId, productId, interface,
    // bus, address. Refused cases leave it empty.
    pcsc::UsbPlace place;
  };
  for (const Case& c : {
           // Traced: 2b7c/dd02 is LINKSAFE, the interface is 0, bus 001 becomes 1 and address 007
           // becomes 7.
           Case{"usb:2b7c/dd02:libudev:0:/dev/bus/usb/001/007",
                "LINKSAFE",
                {0x2B7C, 0xDD02, 0, 1, 7}},
           Case{"usb:2B7C/EE02:libudev:1:/dev/bus/usb/003/112",
                "TR750P",
                {0x2B7C, 0xEE02, 1, 3, 112}},
           Case{"usb:2b7c/ee01:libudev:0:/dev/bus/usb/002/005", "TR750", {0x2B7C, 0xEE01, 0, 2, 5}},
           Case{"usb:04e6/5111:libudev:0:/dev/bus/usb/001/002", nullptr, {}},  // another vendor's
           Case{"usb:2b7c/0001:libudev:0:/dev/bus/usb/001/002", nullptr, {}},  // no such model
           Case{"usb:2b7c/dd02:libusb-1.0:1:7:0", nullptr, {}},
           Case{"usb:2b7c/dd02:libudev:0:/dev/bus/usb/001", nullptr, {}},
           Case{"usb:2b7c/dd02:libudev:0:/dev/bus/usb/001/007/", nullptr, {}},
           Case{"usb:2b7c/dd02:libudev::/dev/bus/usb/001/007", nullptr, {}},
           Case{"usb:2b7c/dd02:libudev:0:/dev/bus/usb/0001/007", nullptr, {}},
           Case{"usb:12b7c/dd02:libudev:0:/dev/bus/usb/001/007", nullptr, {}},
           Case{"usb:", nullptr, {}},
       }) {
    SCOPED_TRACE(c.text);
    const auto name = pcsc::ParseDeviceName(c.text);
    ASSERT_EQ(name.has_value(), c.model != nullptr);
    if (!name) continue;
    EXPECT_EQ(name->reader, c.model);
    EXPECT_EQ(name->directory, "");
    // An accepted usb: name carries a USB place. A talven: name carries none, as the last check
    // shows.
    ASSERT_TRUE(name->usb.has_value());
    EXPECT_EQ(name->usb->vendorId, c.place.vendorId);
    EXPECT_EQ(name->usb->productId, c.place.productId);
    EXPECT_EQ(name->usb->interface, c.place.interface);
    EXPECT_EQ(name->usb->bus, c.place.bus);
    EXPECT_EQ(name->usb->address, c.place.address);
  }
  // The dereference relies on this name parsing, which the first test's cases already assert.
  EXPECT_FALSE(pcsc::ParseDeviceName("talven:LINKSAFE")->usb.has_value());
}

}  // namespace
}  // namespace talven::testing
