// Reading and checking the card-image file.
#include "filecard/card_image.h"

#include <array>

#include "filecard/file_card_reader.h"

namespace talven {

std::int32_t FileCardReader::ReadRecord(platform::Platform& system, platform::FileHandle file,
                                        std::uint64_t position, std::span<std::uint8_t> buffer,
                                        std::uint32_t& length) {
  if (buffer.empty()) return kStepFailed;
  std::array<std::uint8_t, filecard::kLengthFieldSize> header{};
  std::size_t count = 0;
  if (system.ReadFileAt(file, position, header, &count) != platform::Status::kOk ||
      count != header.size()) {
    return kStepFailed;
  }
  const std::uint32_t declared = (std::uint32_t{header[0]} << 8) | header[1];
  length = declared;
  // An empty record counts as unreadable; a longer one than the buffer never
  // reaches it.
  if (declared == 0 || declared > buffer.size()) return kStepFailed;
  if (system.ReadFileAt(file, position + header.size(), buffer.first(declared), &count) !=
          platform::Status::kOk ||
      count != declared) {
    return kStepFailed;
  }
  return kStepOk;
}

std::int32_t FileCardReader::CheckImage(platform::Platform& system, platform::FileHandle file) {
  std::uint64_t size = 0;
  if (system.GetFileSize(file, &size) != platform::Status::kOk || size != filecard::kImageSize) {
    return kStepFailed;
  }
  std::array<std::uint8_t, filecard::kMaxAtrLength> atr{};
  std::uint32_t length = 0;
  if (ReadRecord(system, file, 0, atr, length) != kStepOk || length == 0) {
    return kStepFailed;
  }
  return kStepOk;
}

}  // namespace talven
