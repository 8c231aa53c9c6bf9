// The inert defaults of the device operations.
#include "reader/reader.h"

namespace talven {

std::int32_t Reader::QueryStatus(const char* /*name*/, std::int32_t* status) {
  if (status == nullptr) return kNullStatusPointer;
  *status = presence::kUndetermined;
  return 0;
}

std::int32_t Reader::Close() {
  return 0;
}

ReaderHandle Reader::Open(const char* /*name*/) {
  return 0;
}

ReaderHandle Reader::MoveHandle(ReaderHandle /*lowest*/) {
  return 0;
}

std::uint32_t Reader::ReadRaw(std::span<std::uint8_t> /*buffer*/, std::uint32_t& delivered) {
  delivered = 0;
  return 1;
}

std::uint32_t Reader::WriteRaw(std::span<const std::uint8_t> /*bytes*/) {
  return 1;
}

}  // namespace talven
