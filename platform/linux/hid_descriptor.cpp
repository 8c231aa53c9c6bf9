// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A small reader of HID report descriptors: it follows only the items that
// decide report lengths (Report Size, Report Count, Report ID, Push, Pop and
// the Input and Output main items) and skips every other item by its size.
#include "platform/linux/hid_descriptor.h"

#include <algorithm>
#include <array>

namespace talven::platform::linux_os {
namespace {

// Item prefixes with the size bits masked off.
constexpr std::uint8_t kInput = 0x80;
constexpr std::uint8_t kOutput = 0x90;
constexpr std::uint8_t kReportSize = 0x74;
constexpr std::uint8_t kReportId = 0x84;
constexpr std::uint8_t kReportCount = 0x94;
constexpr std::uint8_t kPush = 0xA4;
constexpr std::uint8_t kPop = 0xB4;
constexpr std::uint8_t kLongItem = 0xFE;

// The globals that shape a report field, saved by Push and restored by Pop.
struct Globals {
  std::uint32_t reportSize = 0;
  std::uint32_t reportCount = 0;
  std::uint8_t reportId = 0;
};

// Deeper nesting than any real device uses.
constexpr std::size_t kMaxPushDepth = 16;
// A report of more bits cannot be stated in a 16-bit byte length.
constexpr std::uint64_t kMaxReportBits = (0xFFFFull - 1) * 8;

std::uint32_t ItemValue(std::span<const std::uint8_t> data) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < data.size(); ++i) value |= std::uint32_t{data[i]} << (8 * i);
  return value;
}

}  // namespace

std::optional<HidReportLayout> ParseHidReportDescriptor(std::span<const std::uint8_t> descriptor) {
  // Bits of each report, by report ID.
  std::array<std::uint64_t, 256> inputBits{};
  std::array<std::uint64_t, 256> outputBits{};
  Globals globals;
  std::array<Globals, kMaxPushDepth> stack;
  std::size_t depth = 0;
  bool numbered = false;

  std::size_t at = 0;
  while (at < descriptor.size()) {
    const std::uint8_t prefix = descriptor[at];
    if (prefix == kLongItem) {
      // FE, data size, tag, data: reserved for future use, skipped whole.
      if (descriptor.size() - at < 3) return std::nullopt;
      const std::size_t size = descriptor[at + 1];
      if (descriptor.size() - at - 3 < size) return std::nullopt;
      at += 3 + size;
      continue;
    }
    static constexpr std::array<std::size_t, 4> kDataSize = {0, 1, 2, 4};
    const std::size_t size = kDataSize[prefix & 0x03];
    if (descriptor.size() - at - 1 < size) return std::nullopt;
    const std::uint32_t value = ItemValue(descriptor.subspan(at + 1, size));
    at += 1 + size;

    switch (prefix & 0xFC) {
      case kReportSize:
        globals.reportSize = value;
        break;
      case kReportCount:
        globals.reportCount = value;
        break;
      case kReportId:
        if (value == 0 || value > 0xFF) return std::nullopt;
        globals.reportId = static_cast<std::uint8_t>(value);
        numbered = true;
        break;
      case kPush:
        if (depth == stack.size()) return std::nullopt;
        stack[depth++] = globals;
        break;
      case kPop:
        if (depth == 0) return std::nullopt;
        globals = stack[--depth];
        break;
      case kInput:
      case kOutput: {
        auto& bits = (prefix & 0xFC) == kInput ? inputBits : outputBits;
        const std::uint64_t field =
            std::uint64_t{globals.reportSize} * std::uint64_t{globals.reportCount};
        if (field > kMaxReportBits - bits[globals.reportId]) return std::nullopt;
        bits[globals.reportId] += field;
        break;
      }
      default:
        break;
    }
  }

  // The longest report of each kind, in whole bytes, plus the report-ID byte.
  auto longest = [](const std::array<std::uint64_t, 256>& bits) -> std::uint16_t {
    std::uint64_t most = 0;
    for (const std::uint64_t b : bits) most = std::max(most, b);
    return most == 0 ? 0 : static_cast<std::uint16_t>((most + 7) / 8 + 1);
  };
  HidReportLayout layout;
  layout.lengths.input = longest(inputBits);
  layout.lengths.output = longest(outputBits);
  layout.numberedReports = numbered;
  return layout;
}

}  // namespace talven::platform::linux_os
