#include "api/reader_manager.h"

#include <new>

#include "reader/create_reader.h"
#include "trace/trace.h"

namespace talven {

namespace {
constexpr std::int32_t kCloseFailed = -1;
constexpr std::int32_t kNullArgument = 10;
constexpr std::int32_t kNoReaderObject = 20;
}  // namespace

ReaderHandle ReaderManager::OpenReader(const char* name) {
  std::unique_ptr<Reader> reader = CreateReader(name);
  const ReaderHandle handle = reader ? reader->Open(name) : 0;
  if (handle == 0) {
    trace::OpenFailed(name);
    return 0;
  }
  const trace::ReaderMark mark = reader->TraceMark();
  try {
    readers_.Add(std::move(reader));
  } catch (const std::bad_alloc&) {
    // The device is open but cannot be registered: give it back.
    reader->Close();
    trace::OpenFailed(name);
    return 0;
  }
  trace::Opened(mark, name);
  return handle;
}

std::int32_t ReaderManager::CloseReader(ReaderHandle handle) {
  Reader* reader = readers_.Find(handle);
  if (reader == nullptr) {
    trace::CloseOfUnknownHandle(handle);
    return kCloseFailed;
  }
  const std::int32_t result = reader->Close();
  trace::Closed(reader->TraceMark(), result);
  if (result != 0) return result;
  return readers_.Remove(handle);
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
  if (name == nullptr || status == nullptr) return kNullArgument;
  std::unique_ptr<Reader> reader = CreateReader(name);
  if (!reader) return kNoReaderObject;
  return reader->QueryStatus(name, status);
}

}  // namespace talven
