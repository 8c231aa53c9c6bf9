// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Card-image files of the file-backed card: a 2-byte big-endian ATR length L
// (1..100), the L ATR bytes, and zero fill up to exactly 10656 bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace talven::tool {

inline constexpr std::size_t kCardImageSize = 10656;
inline constexpr std::size_t kCardImageMaxAtr = 100;

// The image for an ATR of 1..100 bytes; throws InputError for other lengths.
std::vector<std::uint8_t> MakeCardImage(std::span<const std::uint8_t> atr);

struct CardImageCheck {
  std::uint64_t size = 0;
  std::vector<std::uint8_t> atr;      // the ATR record, when it could be read
  std::vector<std::string> problems;  // why the library would refuse the image
};

// Checks an image as the file-backed card does when it opens one. `head`
// is the start of the file (at least its first 102 bytes when it has them),
// `fileSize` its whole size.
CardImageCheck CheckCardImage(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// The reader name that opens `path` when the tool runs in its directory:
// "FILECARD7" for ".../CardImage7", empty when the name does not fit.
std::string FileCardNameFor(const std::string& path);

}  // namespace talven::tool
