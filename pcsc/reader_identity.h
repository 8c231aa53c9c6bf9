// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What the driver tells PC/SC clients about a reader beyond its card, worked
// out from its device name alone: the channel it is reached through, its USB
// IDs, and the reader properties of PC/SC part 10.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pcsc/device_name.h"
#include "pcsc/pcsc_lite.h"

namespace talven::pcsc {

struct UsbIds {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

// The vendor and product ID of a HID reader model, named by pcscd's hotplug or
// by its prefix in reader.conf.d; nothing for serial readers and file cards.
std::optional<UsbIds> UsbIdsOf(const DeviceName& name);

// SCARD_ATTR_CHANNEL_ID, as libccid gives it: a USB reader that pcscd found
// plugged in is 0x0020 with its bus number and address (0x0020BBAA); a serial
// port is 0x0001 with the number its device ends in (/dev/ttyUSB3 and a link
// to it both give 0x00010003). Nothing for a HID reader named in reader.conf.d
// (whose device is not known until it is opened), a file card, or a port whose
// name ends in no number.
std::optional<std::uint32_t> ChannelIdOf(const DeviceName& name);

// FEATURE_GET_TLV_PROPERTIES: dwMaxAPDUDataSize 0 (short APDUs only: the
// reader takes commands of up to 255 bytes, extended ones never), and for the
// USB models wIdVendor and wIdProduct. Values in little-endian order.
std::vector<UCHAR> TlvProperties(const DeviceName& name);

}  // namespace talven::pcsc
