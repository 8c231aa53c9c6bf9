// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// An ATR for people (one line per part) and for scripts (a JSON object).
#pragma once

#include <cstdint>
#include <ostream>
#include <span>

#include "tools/talven/json.h"

namespace talven::tool {

void PrintAtr(std::ostream& out, std::span<const std::uint8_t> atr);
Json AtrJson(std::span<const std::uint8_t> atr);

}  // namespace talven::tool
