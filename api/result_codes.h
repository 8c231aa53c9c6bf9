// Where the library's typed results become the numbers that the exports
// answer, as the public header states them. Nothing below api/ knows those
// numbers (the status words excepted: reader/status_words.h).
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

// The result of CT_close.
constexpr std::int32_t CloseResult(bool closed) {
  return closed ? TALVEN_CLOSE_OK : TALVEN_CLOSE_FAILED;
}

}  // namespace talven::api
