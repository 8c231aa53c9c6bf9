// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Counts in English: "1 byte", "2 bytes".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talven::tool {

// "1 byte", "0 bytes", "16 historical bytes"; `plural` defaults to `singular` + "s".
inline std::string CountOf(std::size_t count, std::string_view singular,
                           std::string_view plural = {}) {
  std::string text = std::to_string(count) + " ";
  if (count == 1) return text.append(singular);
  if (!plural.empty()) return text.append(plural);
  return text.append(singular).append("s");
}

}  // namespace talven::tool
