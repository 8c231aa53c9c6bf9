// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Where the library's typed results become the numbers that the exports
// answer, as the public header states them. Nothing below api/ knows those
// numbers.
#pragma once

#include <cstdint>

#include "reader/reader.h"
#include "talvenreader.h"

namespace talven::api {

// The reader status value that GetReaderStatus writes.
constexpr std::int32_t ReaderStatusValue(Presence presence) {
  switch (presence) {
    case Presence::kPresent:
      return TALVEN_READER_PRESENT;
    case Presence::kAbsent:
      return TALVEN_READER_ABSENT;
    case Presence::kUndetermined:
      break;
  }
  return TALVEN_READER_UNDETERMINED;
}

// What CT_reset, ICC_reset and ICC_tsi_api return: the status word that the
// card or terminal sent, or the number that stands for the library's fault
// (several faults share one number).
constexpr std::uint32_t StatusWordResult(Answer answer) {
  switch (answer.GetFault()) {
    case Fault::kNone:
      return answer.GetStatusWord();
    case Fault::kUnknownHandle:
    case Fault::kNullPointer:
      return TALVEN_SW_NO_READER;
    case Fault::kEmptyCommand:
    case Fault::kCommandTooLong:
    case Fault::kNoAnswer:
    case Fault::kAnswerTooLong:
    case Fault::kNoApduExchange:
      return TALVEN_SW_NO_ANSWER;
    case Fault::kNoCard:
      return TALVEN_SW_NO_CARD;
    case Fault::kCardImageError:
      return TALVEN_SW_CARD_IMAGE_ERROR;
  }
  return TALVEN_SW_NO_ANSWER;
}

// What GetReaderStatus found: the value written, a null argument, or no
// reader for the name (an empty name, or memory ran out).
enum class StatusQuery { kWritten, kNullArgument, kNoReader };

// The result of GetReaderStatus.
constexpr std::int32_t StatusQueryResult(StatusQuery query) {
  switch (query) {
    case StatusQuery::kWritten:
      return TALVEN_STATUS_WRITTEN;
    case StatusQuery::kNullArgument:
      return TALVEN_STATUS_NULL_ARGUMENT;
    case StatusQuery::kNoReader:
      break;
  }
  return TALVEN_STATUS_NO_READER;
}

// The result of CT_close.
constexpr std::int32_t CloseResult(bool closed) {
  return closed ? TALVEN_CLOSE_OK : TALVEN_CLOSE_FAILED;
}

}  // namespace talven::api
