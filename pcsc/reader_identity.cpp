// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "pcsc/reader_identity.h"

#include <charconv>
#include <string_view>

#include "platform/platform.h"
#include "reader/reader_models.h"

namespace talven::pcsc {

namespace {

// The decimal number a device path ends in, behind any links to it (the
// name as given when it cannot be resolved).
std::optional<std::uint32_t> PortNumberOf(const std::string& device) {
  std::string path;
  if (platform::CurrentPlatform().ResolvePath(device.c_str(), &path) != platform::Status::kOk) {
    path = device;
  }
  // Links are followed first, so a link to /dev/ttyUSB3 gives 3 just as the device does. A path
  // that does not resolve is read as given.
  const std::size_t start = path.find_last_not_of("0123456789") + 1;
  std::uint32_t number = 0;
  const auto [end, failed] =
      std::from_chars(path.data() + start, path.data() + path.size(), number);
  // When every character is a digit, npos + 1 wraps to 0 and the whole path is parsed. With no
  // trailing digit, start equals the size.
  if (start == path.size() || failed != std::errc{} || number > 0xFFFF) return std::nullopt;
  return number;
}

// Values above uint32 make from_chars fail, and values above 0xFFFF are refused because they would
// not fit the channel's low 16 bits.
void Append(std::vector<UCHAR>& tlv, UCHAR tag, std::uint32_t value, UCHAR length) {
  tlv.push_back(tag);
  tlv.push_back(length);
  // Low byte first: 0x1234 with length 2 appends 0x34, then 0x12.
  for (UCHAR i = 0; i < length; ++i) tlv.push_back(static_cast<UCHAR>(value >> (8 * i)));
}

}  // namespace

std::optional<UsbIds> UsbIdsOf(const DeviceName& name) {
  // IDs carried by the name itself come before the model table's.
  if (name.usb) return UsbIds{name.usb->vendorId, name.usb->productId};
  if (const models::HidModel* model = models::ModelNamed(name.reader)) {
    return UsbIds{models::kHidVendorId, model->productId};
  }
  return std::nullopt;
}

std::optional<std::uint32_t> ChannelIdOf(const DeviceName& name) {
  if (name.usb) {
    // Only the low byte of bus and address is kept: bus 1, address 5 gives 0x00200105.
    return kUsbChannel << 16 | (name.usb->bus & 0xFF) << 8 | (name.usb->address & 0xFF);
  }
  if (name.Kind() != models::ReaderKind::kSerial) return std::nullopt;
  const std::optional<std::uint32_t> port = PortNumberOf(name.reader);
  if (!port) return std::nullopt;
  return kSerialChannel << 16 | *port;
}

std::vector<UCHAR> TlvProperties(const DeviceName& name) {
  std::vector<UCHAR> tlv;
  // This entry always comes first, as four zero bytes. The ID entries follow only when the IDs are
  // known.
  Append(tlv, kPropertyMaxApduDataSize, 0, 4);
  if (const std::optional<UsbIds> ids = UsbIdsOf(name)) {
    Append(tlv, kPropertyVendorId, ids->vendorId, 2);
    Append(tlv, kPropertyProductId, ids->productId, 2);
  }
  return tlv;
}

}  // namespace talven::pcsc
