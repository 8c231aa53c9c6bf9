// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "api/reader_manager.h"

#include <new>
#include <string>

#include "api/result_codes.h"
#include "factory/create_reader.h"
#include "trace/trace.h"

namespace talven {

template <typename Result, typename Call>
Result ReaderManager::OnReader(ReaderHandle handle, Result missing, Call call) {
  // An entry closed while this call waited for it has left the list by the
  // time its lock is free, so the next look finds the reader that carries
  // the handle now, if any.
  for (;;) {
    const std::shared_ptr<ReaderEntry> entry = readers_.Find(handle);
    if (!entry) return missing;
    sync::MutexLock lock(entry->calls);
    if (entry->reader) return call(*entry->reader);
  }
}

ReaderHandle ReaderManager::OpenReader(const char* name) {
  std::unique_ptr<Reader> reader = CreateReader(name);
  if (!reader || reader->Open(name) == 0) {
    trace::OpenFailed(name);
    return 0;
  }
  const trace::Clock::time_point opened = reader->TraceMark().opened;
  ReaderHandle handle = 0;
  try {
    if (readers_.Add(reader, name, &handle) == ReaderList::AddResult::kAdded) {
      trace::Opened({handle, opened}, name);
      return handle;
    }
  } catch (const std::bad_alloc&) {
  }
  // The device is open but cannot be registered: give it back.
  reader->Close();
  trace::OpenFailed(name);
  return 0;
}

std::int32_t ReaderManager::CloseReader(ReaderHandle handle) {
  // OnReader's look, with the entry at hand: a closed reader leaves the list.
  for (;;) {
    const std::shared_ptr<ReaderEntry> entry = readers_.Find(handle);
    if (!entry) {
      trace::CloseOfUnknownHandle(handle);
      return api::CloseResult(false);
    }
    sync::MutexLock lock(entry->calls);
    if (!entry->reader) continue;
    const bool closed = entry->reader->Close();
    trace::Closed(entry->reader->TraceMark(), closed);
    // A device that refuses to close keeps its reader registered.
    if (!closed) return api::CloseResult(false);
    // Out of the list while its lock is still held: a call waiting for the
    // lock then looks again and no longer finds it.
    readers_.Remove(entry);
    entry->reader.reset();
    return api::CloseResult(true);
  }
}

std::uint32_t ReaderManager::ResetReader(ReaderHandle handle) {
  return api::StatusWordResult(OnReader(handle, Answer::Failure(Fault::kUnknownHandle),
                                        [](Reader& reader) { return reader.ResetTerminal(); }));
}

std::uint32_t ReaderManager::ResetReaderCard(ReaderHandle handle, std::uint8_t* atrLength,
                                             std::uint8_t* atr) {
  return api::StatusWordResult(
      OnReader(handle, Answer::Failure(Fault::kUnknownHandle),
               [&](Reader& reader) { return reader.ResetCard(atrLength, atr); }));
}

std::uint32_t ReaderManager::TransmitToCard(ReaderHandle handle, std::uint32_t commandLength,
                                            const std::uint8_t* command,
                                            std::uint8_t* responseLength, std::uint8_t* response) {
  return api::StatusWordResult(
      OnReader(handle, Answer::Failure(Fault::kUnknownHandle), [&](Reader& reader) {
        return reader.Transmit(commandLength, command, responseLength, response, kCardChannel);
      }));
}

std::int32_t ReaderManager::QueryReaderStatus(const char* name, std::int32_t* status) {
  if (name == nullptr || status == nullptr)
    return api::StatusQueryResult(api::StatusQuery::kNullArgument);
  std::unique_ptr<Reader> reader = CreateReader(name);
  if (!reader) return api::StatusQueryResult(api::StatusQuery::kNoReader);
  *status = api::ReaderStatusValue(reader->QueryStatus(name));
  return api::StatusQueryResult(api::StatusQuery::kWritten);
}

}  // namespace talven
