// The reader names the library understands, as its header documents them:
// the prefix picks the kind of reader.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace talven::tool {

enum class ReaderKind { kHid, kFileCard, kSerial };

struct HidModel {
  std::string_view prefix;
  std::string_view description;
};

// In the order the library tries them ("TR750P" before "TR750").
inline constexpr std::array<HidModel, 5> kHidModels = {{
    {"LINKSAFE", "LinkSafe USB reader"},
    {"QBX", "QBX USB reader"},
    {"TR750P", "TR750P USB reader"},
    {"TR750", "TR750 USB reader"},
    {"RX200", "RX200 USB reader"},
}};

inline constexpr std::string_view kFileCardPrefix = "FILECARD";

inline ReaderKind KindOf(std::string_view name) {
  for (const HidModel& model : kHidModels) {
    if (name.starts_with(model.prefix)) return ReaderKind::kHid;
  }
  if (name.starts_with(kFileCardPrefix)) return ReaderKind::kFileCard;
  return ReaderKind::kSerial;
}

// The reader status values that GetReaderStatus writes, in words.
inline std::string_view PresenceName(std::int32_t status) {
  switch (status) {
    case 100:
      return "present";
    case 200:
      return "absent";
    case 500:
      return "undetermined";
    default:
      return "unknown";
  }
}

}  // namespace talven::tool
