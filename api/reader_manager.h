// What each reader entry point does, against the registry of open readers.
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
  ReaderList readers_;
};

}  // namespace talven
