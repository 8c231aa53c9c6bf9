// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What each reader entry point does, against the registry of open readers.
//
// Any number of threads may call in at once. Calls on one reader run one at
// a time, in the order they get its lock; calls on different readers run side
// by side. CloseReader, ResetReader, ResetReaderCard and TransmitToCard do
// their device I/O under the reader's call lock (ReaderEntry::calls) and may
// block there as long as the reader waits for its device (its deadlines),
// and a call on the same reader waits as long for the lock. A close waits
// for the call running on its reader; calls that find the reader closed
// answer as for a handle that no open reader carries.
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
  // call lock (ReaderEntry::calls: the analysis cannot see it inside `call`,
  // which gets the reader and nothing else); `missing` when there is none.
  // Waits for the call running on that reader, which may be waiting for its
  // device.
  template <typename Result, typename Call>
  Result OnReader(ReaderHandle handle, Result missing, Call call);

  ReaderList readers_;
};

}  // namespace talven
