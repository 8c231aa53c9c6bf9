// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What a DEVICENAME says to this driver: a reader.conf.d line's, or the name
// pcscd gives a USB reader it found by the driver's bundle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reader/reader_models.h"

namespace talven::pcsc {

// One interface of one USB device, as pcscd's hotplug names it.
struct UsbPlace {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint32_t interface = 0;  // bInterfaceNumber
  std::uint32_t bus = 0;        // busnum
  std::uint32_t address = 0;    // devnum
};

struct DeviceName {
  std::string reader;     // the library's reader name: "/dev/ttyUSB0", "LINKSAFE", "FILECARD1"
  std::string directory;  // file cards: where CardImage<n> lies; empty otherwise
  // A USB reader that pcscd found plugged in: the device, and in `reader` the
  // prefix of its model. Empty for reader.conf.d names.
  std::optional<UsbPlace> usb;

  // The kind of reader the name picks (a USB reader's is its model's).
  models::ReaderKind Kind() const { return models::KindOfName(reader).kind; }
};

// Either of:
// - "talven:<reader name>", and for a file card "talven:FILECARD<n>@<directory>".
//   The prefix keeps a colon in every name (pcscd stat()s a device name without
//   one and gives up when that fails). The whole name may stand in double (or
//   single) quotes, which reader.conf.d needs for a directory with a space in
//   it; pcscd passes them on, and they are dropped here.
// - pcscd's name for a hotplugged USB device,
//   "usb:VVVV/PPPP:libudev:N:/dev/bus/usb/BBB/DDD" (IDs in hex, interface, bus
//   and address in decimal), for one of the HID reader models.
// Nothing when the name is none of these, the reader name is missing, a file
// card's directory is empty, or the USB IDs are not those of one of the models.
std::optional<DeviceName> ParseDeviceName(std::string_view deviceName);

}  // namespace talven::pcsc
