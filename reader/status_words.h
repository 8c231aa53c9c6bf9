// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Status words as the card protocol defines them, where the command layer
// acts on one. The library's own faults are no status words (reader/answer.h).
#pragma once

#include <cstdint>

namespace talven::sw {

// 90 00: the command was carried out.
inline constexpr std::uint16_t kSuccess = 0x9000;
// SW1 61: the answer's data waits; SW2 says how many bytes GET RESPONSE asks for.
inline constexpr std::uint8_t kResponseBytesWaiting = 0x61;

}  // namespace talven::sw
