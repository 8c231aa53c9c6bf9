// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Writes card-image files for the file-backed card reader: valid ones and
// each kind of broken one. The format is written out here on its own, not
// taken from the library, so that a test catches a library that misreads it:
// 10656 bytes, a big-endian 16-bit ATR length, the ATR, then filler.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <vector>

namespace talven::testing {

inline constexpr std::size_t kCardImageSize = 10656;

// `length` distinct-looking ATR bytes; another seed gives other bytes.
inline std::vector<std::uint8_t> TestAtr(std::size_t length, std::uint8_t seed = 1) {
  std::vector<std::uint8_t> atr(length);
  for (std::size_t i = 0; i < length; ++i)
    atr[i] = static_cast<std::uint8_t>(0x3B + seed * 29 + i * 13);
  return atr;
}

struct CardImage {
  std::vector<std::uint8_t> atr = TestAtr(11);
  // The length written in front of the ATR; the ATR's own length when unset.
  std::optional<std::uint16_t> declaredLength = std::nullopt;
  // The file's whole size: the length field and ATR are cut short, or filler
  // added, to make it. The default is a valid image's size.
  std::size_t size = kCardImageSize;
};

inline std::vector<std::uint8_t> CardImageBytes(const CardImage& image) {
  const std::uint16_t declared =
      image.declaredLength.value_or(static_cast<std::uint16_t>(image.atr.size()));
  // The length field states at most 0xFFFF bytes. The check also bounds the
  // copy below for the optimiser: without it, g++ 12 at -O3 sees a
  // `2 + atr.size()` that could wrap and warns (-Wstringop-overflow).
  if (image.atr.size() > 0xFFFF) throw std::length_error("no card image holds so long an ATR");
  std::vector<std::uint8_t> bytes(2 + image.atr.size());
  bytes[0] = static_cast<std::uint8_t>(declared >> 8);
  bytes[1] = static_cast<std::uint8_t>(declared & 0xFF);
  std::copy(image.atr.begin(), image.atr.end(), bytes.begin() + 2);
  // Filler that no ATR of TestAtr ends with, so a read past the record shows.
  bytes.resize(image.size, 0xA5);
  return bytes;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline void WriteCardImage(const std::filesystem::path& path, const CardImage& image = {}) {
  WriteBytes(path, CardImageBytes(image));
}

}  // namespace talven::testing
