// What each reader entry point does, against the registry of open readers.
//
// Any number of threads may call in at once. Calls on one reader run one at
// a time, in the order they get its lock; calls on different readers run side
// by side. A close waits for the call running on its reader; calls that find
// the reader closed answer as for a handle that no open reader carries.
// QueryReaderStatus touches no open reader and never waits for one.
#pragma once

#include <cstdint>

#include "api/reader_list.h"

namespace talven {

class ReaderManager {
 public:
  ReaderManager() = default;
  virtual ~ReaderManager() = default;

  ReaderHandle OpenReader(const char* name);
  std::int32_t CloseReader(ReaderHandle handle);
  std::uint32_t ResetReader(ReaderHandle handle);
  std::uint32_t ResetReaderCard(ReaderHandle handle, std::uint8_t* atrLength, std::uint8_t* atr);
  std::uint32_t TransmitToCard(ReaderHandle handle, std::uint32_t commandLength,
                               const std::uint8_t* command, std::uint8_t* responseLength,
                               std::uint8_t* response);
  std::int32_t QueryReaderStatus(const char* name, std::int32_t* status);

  const ReaderList& Readers() const { return readers_; }

 private:
  // Runs `call` on the newest open reader with the handle, under its entry's
  // lock; `missing` when there is none.
  template <typename Result, typename Call>
  Result OnReader(ReaderHandle handle, Result missing, Call call);

  ReaderList readers_;
};

}  // namespace talven
