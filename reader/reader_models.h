// The USB HID reader models: the name prefix that picks each and its USB
// product ID. The one table of them: the library's reader factory, its tests
// and the tools (talven list, talven's help) all read it. Constants only, so
// that a program using just the public header may include it too.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace talven::models {

// The one vendor ID that all the HID models share.
inline constexpr std::uint16_t kHidVendorId = 0x2B7C;

struct HidModel {
  std::string_view prefix;
  std::uint16_t productId;
  std::string_view description;
};

// Tried in this order: "TR750P" must come before "TR750".
inline constexpr std::array<HidModel, 5> kHidModels = {{
    {"LINKSAFE", 0xDD02, "LinkSafe USB reader"},
    {"QBX", 0xDD01, "QBX USB reader"},
    {"TR750P", 0xEE02, "TR750P USB reader"},
    {"TR750", 0xEE01, "TR750 USB reader"},
    {"RX200", 0xDD04, "RX200 USB reader"},
}};

// Names of file-backed cards: FILECARD<n>.
inline constexpr std::string_view kFileCardPrefix = "FILECARD";

// The product ID of the model with exactly this prefix; fails to compile for
// an unknown one.
consteval std::uint16_t ProductIdOf(std::string_view prefix) {
  for (const HidModel& model : kHidModels) {
    if (model.prefix == prefix) return model.productId;
  }
  throw "no HID model has this prefix";
}

}  // namespace talven::models
