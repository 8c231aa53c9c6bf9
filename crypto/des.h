// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Single DES (FIPS 46-3) on one 8-byte block, big-endian block and key,
// parity bits ignored. No state survives a call.
#pragma once

#include <cstdint>
#include <span>

namespace talven::des {

enum class Direction { kDecrypt = 0, kEncrypt = 1 };

// Replaces `block` by its encryption or decryption under `key`.
void DesBlock(Direction direction, std::span<std::uint8_t, 8> block,
              std::span<const std::uint8_t, 8> key) noexcept;

}  // namespace talven::des
