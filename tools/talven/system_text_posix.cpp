// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/system_text.h"

namespace talven::tool {

std::string SystemTextToUtf8(std::string_view text) {
  return std::string(text);
}

}  // namespace talven::tool
