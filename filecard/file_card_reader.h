// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A reader without hardware: the card is the file CardImage<suffix> in the
// current directory, for the reader name FILECARD<suffix>; a reader made with
// a directory of its own looks there instead (hosts such as a PC/SC daemon,
// whose threads share one current directory, name it). The file is opened
// only for the length of one call, so it may be rewritten, replaced or removed
// while the reader is open; whether the reader has a card at all is settled
// once, at Open.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "filecard/card_name.h"
#include "platform/platform.h"
#include "reader/reader.h"

namespace talven {

class FileCardReader final : public Reader {
 public:
  FileCardReader() = default;
  // Card images in `directory` rather than the current directory; an empty
  // one means the current directory. The name rules stay the same.
  explicit FileCardReader(std::string directory) : directory_(std::move(directory)) {}
  ~FileCardReader() override = default;

  // Present when the card-image file's name exists (as any entry); absent
  // when it does not or the name designates no card image. The file is not
  // examined.
  Presence QueryStatus(const char* name) override;
  // No APDU can be exchanged with a card image: the command is refused as
  // by every reader (RefusedCommand), else kNoApduExchange with
  // *responseLength set to 0 and `response` untouched.
  Answer Transmit(std::uint32_t commandLength, const std::uint8_t* command,
                  std::uint8_t* responseLength, std::uint8_t* response, int channel) override;
  // The ATR record as the file holds it now (no size test), and 90 00;
  // kNoCard without a card; kCardImageError for an unreadable file or record,
  // too little room, or a null pointer (no room at all). Only success writes
  // to the caller's byte and buffer.
  Answer ResetCard(std::uint8_t* atrLength, std::uint8_t* atr) override;
  // Always 90 00.
  Answer ResetTerminal() override;
  // Forgets the card; always true. The handle stays.
  bool Close() override;
  // The card number + 100 (mod 2^32), with or without a card; 0 when nothing
  // follows the prefix, the name designates no card image, or an existing
  // entry of that name is not a valid card image.
  ReaderHandle Open(const char* name) override;

 private:
  using ImagePath = std::array<char, filecard::kImagePathCapacity>;

  // Writes "CardImage" and the name's suffix (the name less "FILECARD").
  // False, with `path` left empty, for a null name or a suffix that
  // designates no file of the current directory (empty, a path separator,
  // or too long).
  static bool MakeImagePath(const char* name, std::span<char, filecard::kImagePathCapacity> path);
  // Reads the length-prefixed record at `position` into `buffer` (its size is
  // the capacity) and sets `length` to the declared length. True when
  // 1 <= length <= capacity and all of it came.
  static bool ReadRecord(platform::Platform& system, platform::FileHandle file,
                         std::uint64_t position, std::span<std::uint8_t> buffer,
                         std::uint32_t& length);
  // True when the open file is exactly one card image long and holds a valid
  // ATR record at its start.
  static bool CheckImage(platform::Platform& system, platform::FileHandle file);
  // The name's card number + 100, modulo 2^32; 0 for a null or empty name.
  static ReaderHandle HandleFromName(const char* name);
  // The path that reaches the image file `fileName`: the name itself in the
  // current directory, or the reader's directory joined with it in `joined`.
  const char* Locate(const char* fileName, std::string& joined) const;

  // The card-image file name set by Open; empty means no card.
  ImagePath imagePath_{};
  // Where the card images lie; empty: the current directory.
  std::string directory_;
};

}  // namespace talven
