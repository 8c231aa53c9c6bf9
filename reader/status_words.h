// The status words that the library answers with itself, where no card or
// terminal did. The public header states their numbers; these names are the
// same numbers for the reader logic.
#pragma once

#include <cstdint>

#include "talvenreader.h"

namespace talven::sw {

inline constexpr std::uint32_t kSuccess = TALVEN_SW_SUCCESS;
// An unknown handle, or a required pointer that is null.
inline constexpr std::uint32_t kMissingArgument = TALVEN_SW_NO_READER;
inline constexpr std::uint32_t kNoAnswer = TALVEN_SW_NO_ANSWER;
inline constexpr std::uint32_t kNoCard = TALVEN_SW_NO_CARD;
inline constexpr std::uint32_t kCardImageError = TALVEN_SW_CARD_IMAGE_ERROR;

}  // namespace talven::sw
