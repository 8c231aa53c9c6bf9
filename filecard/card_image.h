// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The card-image file: exactly kImageSize bytes, an unsigned 16-bit
// big-endian ATR length L (1 <= L <= kMaxAtrLength), the L bytes of the ATR,
// and filler that is never read. The library never writes to it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talven::filecard {

inline constexpr std::uint64_t kImageSize = 10656;
inline constexpr std::size_t kLengthFieldSize = 2;
inline constexpr std::size_t kMaxAtrLength = 100;

}  // namespace talven::filecard
