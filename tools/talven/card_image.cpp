// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/card_image.h"

#include <algorithm>
#include <string_view>

#include "tools/talven/english.h"
#include "tools/talven/errors.h"

namespace talven::tool {

// Rejects an empty ATR or one over 100 bytes. Otherwise it writes the length big-endian into bytes
// 0 and 1 and the ATR from offset 2, and the rest stays zero. A 15-byte ATR gives 00 0F, its 15
// bytes, then zeros up to 10656.
std::vector<std::uint8_t> MakeCardImage(std::span<const std::uint8_t> atr) {
  if (atr.empty() || atr.size() > kCardImageMaxAtr) {
    throw InputError("a card image holds an ATR of 1 to " + std::to_string(kCardImageMaxAtr) +
                     " bytes, not " + std::to_string(atr.size()));
  }
  std::vector<std::uint8_t> image(kCardImageSize, 0);
  image[0] = static_cast<std::uint8_t>(atr.size() >> 8);
  image[1] = static_cast<std::uint8_t>(atr.size());
  std::ranges::copy(atr, image.begin() + 2);
  return image;
}

// A wrong file size is recorded, but the ATR is still read. A length of 0 or over 100, or a head
// too short to hold the ATR, stops with no ATR. For example, a head starting 00 0F must hold at
// least 17 bytes.
CardImageCheck CheckCardImage(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  CardImageCheck check;
  check.size = fileSize;
  if (fileSize != kCardImageSize) {
    check.problems.push_back("the file holds " + CountOf(fileSize, "byte") +
                             "; a card image holds exactly " + std::to_string(kCardImageSize));
  }
  if (head.size() < 2) {
    check.problems.push_back("the file is too short for the ATR length");
    return check;
  }
  const std::size_t length = std::size_t{head[0]} << 8 | head[1];
  if (length == 0 || length > kCardImageMaxAtr) {
    check.problems.push_back("the ATR length is " + std::to_string(length) + "; it must be 1 to " +
                             std::to_string(kCardImageMaxAtr));
    return check;
  }
  if (head.size() < 2 + length) {
    check.problems.push_back("the file ends inside the ATR");
    return check;
  }
  check.atr.assign(head.begin() + 2, head.begin() + 2 + static_cast<std::ptrdiff_t>(length));
  return check;
}

std::string FileCardNameFor(const std::string& path) {
  constexpr std::string_view kPrefix = "CardImage";
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view base =
      std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  // The text after "CardImage" is copied unchecked: "CardImage7" gives "FILECARD7". "CardImage"
  // alone, or any other name, gives an empty string.
  if (!base.starts_with(kPrefix) || base.size() == kPrefix.size()) return {};
  return "FILECARD" + std::string(base.substr(kPrefix.size()));
}

}  // namespace talven::tool
