// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The reader names the library understands, as its header documents them:
// the prefix picks the kind of reader.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "reader/reader_models.h"
#include "talvenreader.h"

namespace talven::tool {

// The library's rule of names and its table of HID models: a header of
// constants only, made from reader/hid_models.inc, with no library code
// behind it.
using models::HidModel;
using models::kFileCardPrefix;
using models::kHidModels;
using models::KindOfName;
using models::ModelNamed;
using models::ReaderKind;

// The reader status values that GetReaderStatus writes, in words.
inline std::string_view PresenceName(std::int32_t status) {
  switch (status) {
    case TALVEN_READER_PRESENT:
      return "present";
    case TALVEN_READER_ABSENT:
      return "absent";
    case TALVEN_READER_UNDETERMINED:
      return "undetermined";
    default:
      return "unknown";
  }
}

}  // namespace talven::tool
