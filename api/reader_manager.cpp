#include "api/reader_manager.h"

#include <new>

#include "api/result_codes.h"
#include "reader/create_reader.h"

namespace talven {

ReaderHandle ReaderManager::OpenReader(const char* name) {
  std::unique_ptr<Reader> reader = CreateReader(name);
  if (!reader) return 0;
  const ReaderHandle handle = reader->Open(name);
  if (handle == 0) return 0;
  try {
    readers_.Add(std::move(reader));
  } catch (const std::bad_alloc&) {
    // The device is open but cannot be registered: give it back.
    reader->Close();
    return 0;
  }
  return handle;
}

std::int32_t ReaderManager::CloseReader(ReaderHandle handle) {
  Reader* reader = readers_.Find(handle);
  if (reader == nullptr) return TALVEN_CLOSE_FAILED;
  // A device that refuses to close keeps its reader registered.
  const bool closed = reader->Close() && readers_.Remove(handle);
  return api::CloseResult(closed);
}

std::uint32_t ReaderManager::ResetReader(ReaderHandle handle) {
  Reader* reader = readers_.Find(handle);
  return reader == nullptr ? sw::kMissingArgument : reader->ResetTerminal();
}

std::uint32_t ReaderManager::ResetReaderCard(ReaderHandle handle, std::uint8_t* atrLength,
                                             std::uint8_t* atr) {
  Reader* reader = readers_.Find(handle);
  return reader == nullptr ? sw::kMissingArgument : reader->ResetCard(atrLength, atr);
}

std::uint32_t ReaderManager::TransmitToCard(ReaderHandle handle, std::uint32_t commandLength,
                                            const std::uint8_t* command,
                                            std::uint8_t* responseLength, std::uint8_t* response) {
  Reader* reader = readers_.Find(handle);
  if (reader == nullptr) return sw::kMissingArgument;
  return reader->Transmit(commandLength, command, responseLength, response, kCardChannel);
}

std::int32_t ReaderManager::QueryReaderStatus(const char* name, std::int32_t* status) {
  if (name == nullptr || status == nullptr) return TALVEN_STATUS_NULL_ARGUMENT;
  std::unique_ptr<Reader> reader = CreateReader(name);
  if (!reader) return TALVEN_STATUS_NO_READER;
  *status = api::ReaderStatusValue(reader->QueryStatus(name));
  return TALVEN_STATUS_WRITTEN;
}

}  // namespace talven
