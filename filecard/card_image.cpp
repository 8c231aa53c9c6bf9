// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Reading and checking the card-image file.
#include "filecard/card_image.h"

#include <array>

#include "filecard/file_card_reader.h"

namespace talven {

// Two reads: the two-byte header, then exactly the declared bytes into the front of the buffer.
// `length` is set from the header even when the record is refused, so callers see the declared
// size of a record that is too long.
bool FileCardReader::ReadRecord(platform::Platform& system, platform::FileHandle file,
                                std::uint64_t position, std::span<std::uint8_t> buffer,
                                std::uint32_t& length) {
  if (buffer.empty()) return false;
  std::array<std::uint8_t, filecard::kLengthFieldSize> header{};
  std::size_t count = 0;
  if (system.ReadFileAt(file, position, header, &count) != platform::Status::kOk ||
      count != header.size()) {
    return false;
  }
  // Big-endian: header bytes 0x00 0x13 give 19.
  const std::uint32_t declared = (std::uint32_t{header[0]} << 8) | header[1];
  length = declared;
  // An empty record counts as unreadable; a longer one than the buffer never
  // reaches it.
  if (declared == 0 || declared > buffer.size()) return false;
  // With a 100-byte buffer and 19 declared, only bytes 0 to 18 are filled, and a short read fails.
  if (system.ReadFileAt(file, position + header.size(), buffer.first(declared), &count) !=
          platform::Status::kOk ||
      count != declared) {
    return false;
  }
  return true;
}

bool FileCardReader::CheckImage(platform::Platform& system, platform::FileHandle file) {
  std::uint64_t size = 0;
  // Any other size is refused before any record is read.
  if (system.GetFileSize(file, &size) != platform::Status::kOk || size != filecard::kImageSize) {
    return false;
  }
  // The kMaxAtrLength buffer makes a declared length above 100 fail in ReadRecord.
  std::array<std::uint8_t, filecard::kMaxAtrLength> atr{};
  std::uint32_t length = 0;
  if (!ReadRecord(system, file, 0, atr, length) || length == 0) {
    return false;
  }
  return true;
}

}  // namespace talven
