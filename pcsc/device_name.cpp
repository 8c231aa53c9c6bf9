// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "pcsc/device_name.h"

#include <charconv>

#include "reader/reader_models.h"

namespace talven::pcsc {

namespace {
constexpr std::string_view kScheme = "talven:";
constexpr std::string_view kUsbScheme = "usb:";
constexpr std::string_view kUsbDevices = "/dev/bus/usb/";

// Takes a number of 1 to `maxDigits` digits in `base` from the front of `text`.
std::optional<std::uint32_t> TakeNumber(std::string_view& text, int base, std::size_t maxDigits) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  const auto digits = static_cast<std::size_t>(end - text.data());
  if (error != std::errc{} || digits == 0 || digits > maxDigits) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

bool Take(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

// "usb:VVVV/PPPP:libudev:N:/dev/bus/usb/BBB/DDD", as pcscd's libudev hotplug
// writes it (IDs in lower case; either case is taken).
std::optional<DeviceName> ParseUsbName(std::string_view text) {
  std::optional<std::uint32_t> vendor, product, interface, bus, address;
  if (!Take(text, kUsbScheme) || !(vendor = TakeNumber(text, 16, 4)) || !Take(text, "/") ||
      !(product = TakeNumber(text, 16, 4)) || !Take(text, ":libudev:") ||
      !(interface = TakeNumber(text, 10, 3)) || !Take(text, ":") || !Take(text, kUsbDevices) ||
      !(bus = TakeNumber(text, 10, 3)) || !Take(text, "/") ||
      !(address = TakeNumber(text, 10, 3)) || !text.empty()) {
    return std::nullopt;
  }
  const models::HidModel* model = models::ModelWithProductId(*product);
  if (*vendor != models::kHidVendorId || model == nullptr) return std::nullopt;
  const UsbPlace place{models::kHidVendorId, model->productId, *interface, *bus, *address};
  return DeviceName{std::string(model->prefix), "", place};
}

}  // namespace

std::optional<DeviceName> ParseDeviceName(std::string_view deviceName) {
  // reader.conf.d takes a value in double or single quotes whole, quotes and all.
  if (deviceName.size() >= 2 && (deviceName.front() == '"' || deviceName.front() == '\'') &&
      deviceName.back() == deviceName.front()) {
    deviceName = deviceName.substr(1, deviceName.size() - 2);
  }
  if (deviceName.starts_with(kUsbScheme)) return ParseUsbName(deviceName);
  if (!deviceName.starts_with(kScheme)) return std::nullopt;
  std::string_view reader = deviceName.substr(kScheme.size());
  std::string_view directory;
  if (models::KindOfName(reader).kind == models::ReaderKind::kFileCard) {
    // The first '@' ends the card's name: a directory may hold one, a card number may not.
    if (const auto at = reader.find('@'); at != std::string_view::npos) {
      directory = reader.substr(at + 1);
      reader = reader.substr(0, at);
      if (directory.empty()) return std::nullopt;
    }
  }
  if (reader.empty()) return std::nullopt;
  return DeviceName{std::string(reader), std::string(directory), std::nullopt};
}

}  // namespace talven::pcsc
