// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Reader names of file-backed cards: the card-image file name and the card
// number that a name carries.
#include "filecard/card_name.h"

#include <algorithm>

#include "filecard/file_card_reader.h"

namespace talven {
namespace filecard {
namespace {

constexpr bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string_view SuffixOf(std::string_view name) {
  name.remove_prefix(std::min(name.size(), kReaderPrefix.size()));
  return name;
}

std::uint32_t CardNumber(std::string_view suffix) {
  std::size_t i = 0;
  while (i < suffix.size() && IsWhiteSpace(suffix[i])) ++i;
  bool negative = false;
  if (i < suffix.size() && (suffix[i] == '+' || suffix[i] == '-')) {
    negative = suffix[i] == '-';
    ++i;
  }
  // Unsigned all the way: a number beyond 32 bits wraps instead of overflowing.
  std::uint32_t value = 0;
  for (; i < suffix.size() && IsDigit(suffix[i]); ++i) {
    value = value * 10u + static_cast<std::uint32_t>(suffix[i] - '0');
  }
  return negative ? 0u - value : value;
}

}  // namespace filecard

bool FileCardReader::MakeImagePath(const char* name,
                                   std::span<char, filecard::kImagePathCapacity> path) {
  path[0] = '\0';
  if (name == nullptr) return false;
  const std::string_view suffix = filecard::SuffixOf(name);
  // The image stays in the current directory: a suffix that would reach
  // another directory, a drive or a stream designates no image at all, and
  // neither does none (the bare prefix is no card's name).
  if (suffix.empty() || suffix.size() > filecard::kMaxSuffixLength ||
      suffix.find_first_of(platform::CurrentPlatform().PathSeparators()) !=
          std::string_view::npos) {
    return false;
  }
  auto end =
      std::copy(filecard::kImageNamePrefix.begin(), filecard::kImageNamePrefix.end(), path.begin());
  end = std::copy(suffix.begin(), suffix.end(), end);
  *end = '\0';
  return true;
}

ReaderHandle FileCardReader::HandleFromName(const char* name) {
  if (name == nullptr || name[0] == '\0') return 0;
  constexpr std::uint32_t kHandleOffset = 100;
  return filecard::CardNumber(filecard::SuffixOf(name)) + kHandleOffset;
}

}  // namespace talven
