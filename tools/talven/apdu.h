// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Command APDUs as the user writes them, on the command line or in a script.
#pragma once

#include <string_view>

#include "tools/talven/hex.h"

namespace talven::tool {

// The longest command the library can carry in one call.
inline constexpr std::size_t kMaxApdu = 255;
// CLA INS P1 P2: the shortest command APDU.
inline constexpr std::size_t kMinApdu = 4;

// Hex text with spaces or colons; throws InputError for malformed hex or a
// command shorter than 4 or longer than 255 bytes.
Bytes ParseApdu(std::string_view text);

}  // namespace talven::tool
