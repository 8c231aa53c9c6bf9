// The reader names the library understands, as its header documents them:
// the prefix picks the kind of reader.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "reader/reader_models.h"

namespace talven::tool {

enum class ReaderKind { kHid, kFileCard, kSerial };

// The library's table of HID models (constants only, no library code).
using models::HidModel;
using models::kFileCardPrefix;
using models::kHidModels;
using models::ModelNamed;

inline ReaderKind KindOf(std::string_view name) {
  if (ModelNamed(name) != nullptr) return ReaderKind::kHid;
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
