// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// File-card reader names: FILECARD<suffix> designates the card-image file
// CardImage<suffix> in the current directory and carries a card number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reader/reader_models.h"

namespace talven::filecard {

// The prefix by which the reader factory picks a file card.
inline constexpr std::string_view kReaderPrefix = models::kFileCardPrefix;
inline constexpr std::string_view kImageNamePrefix = "CardImage";
// The card-image path with its terminating NUL; it bounds the suffix.
inline constexpr std::size_t kImagePathCapacity = 512;
inline constexpr std::size_t kMaxSuffixLength = kImagePathCapacity - 1 - kImageNamePrefix.size();

// What follows the prefix in the name. As many leading characters as the
// prefix has are dropped without comparing them (the factory chose the kind
// by them); a name shorter than the prefix has the empty suffix.
std::string_view SuffixOf(std::string_view name);

// The card number of a suffix: leading white space skipped, an optional sign,
// then the run of decimal digits up to the first other character; no digits
// give 0. Wraps modulo 2^32 (a "-" negates in two's complement) and never
// fails.
std::uint32_t CardNumber(std::string_view suffix);

}  // namespace talven::filecard
