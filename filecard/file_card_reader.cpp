// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "filecard/file_card_reader.h"

#include <algorithm>

#include "filecard/card_image.h"
#include "platform/scoped_handles.h"
#include "trace/trace.h"

namespace talven {

Presence FileCardReader::QueryStatus(const char* name) {
  // A path of its own: asking never changes what an open reader holds. A
  // name that never opens (no image designated, or handle 0) is absent:
  // status and open tell one story.
  ImagePath path{};
  std::string joined;
  const bool exists = MakeImagePath(name, path) && HandleFromName(name) != 0 &&
                      platform::CurrentPlatform().PathExists(Locate(path.data(), joined));
  return exists ? Presence::kPresent : Presence::kAbsent;
}

Answer FileCardReader::Transmit(std::uint32_t commandLength, const std::uint8_t* command,
                                std::uint8_t* responseLength, std::uint8_t* response,
                                int /*channel*/) {
  // Refused as any reader refuses it; past that, the same end as a hardware
  // reader's exchange that got no answer: no data.
  if (const Fault refused = RefusedCommand(commandLength, command, responseLength, response);
      refused != Fault::kNone) {
    return Answer::Failure(refused);
  }
  *responseLength = 0;
  trace::Note(TraceMark(), "not sent: a file-backed card exchanges no APDUs");
  return Answer::Failure(Fault::kNoApduExchange);
}

Answer FileCardReader::ResetCard(std::uint8_t* atrLength, std::uint8_t* atr) {
  if (atrLength == nullptr || atr == nullptr) return Answer::Failure(Fault::kCardImageError);
  if (imagePath_[0] == '\0') {
    trace::Note(TraceMark(), "no card: there was no card image at open");
    return Answer::Failure(Fault::kNoCard);
  }

  // Read afresh every time: the file may have changed since Open.
  platform::Platform& system = platform::CurrentPlatform();
  platform::FileHandle handle = platform::kNone;
  std::string joined;
  if (system.OpenFileForRead(Locate(imagePath_.data(), joined), &handle) != platform::Status::kOk) {
    trace::Note(TraceMark(), "the card image does not open");
    return Answer::Failure(Fault::kCardImageError);
  }
  const platform::ScopedFile file(system, handle);
  std::array<std::uint8_t, filecard::kMaxAtrLength> record{};
  std::uint32_t length = 0;
  if (!ReadRecord(system, file.Get(), 0, record, length)) {
    trace::Note(TraceMark(), "the card image holds no valid ATR record");
    return Answer::Failure(Fault::kCardImageError);
  }
  const std::span<const std::uint8_t> found = std::span(record).first(length);
  // Too little room: the caller learns nothing, not even the length needed.
  if (*atrLength < length) {
    trace::Note(TraceMark(), "the ATR does not fit the caller's buffer:", found);
    return Answer::Failure(Fault::kCardImageError);
  }
  trace::Note(TraceMark(), "ATR from the card image:", found);
  std::copy_n(record.begin(), length, atr);
  *atrLength = static_cast<std::uint8_t>(length);
  return Answer::Success();
}

Answer FileCardReader::ResetTerminal() {
  return Answer::Success();
}

bool FileCardReader::Close() {
  imagePath_[0] = '\0';
  return true;
}

const char* FileCardReader::Locate(const char* fileName, std::string& joined) const {
  if (directory_.empty()) return fileName;  // no allocation on the library's own path
  joined = directory_;
  joined += '/';
  joined += fileName;
  return joined.c_str();
}

ReaderHandle FileCardReader::Open(const char* name) {
  ImagePath path{};
  if (!MakeImagePath(name, path)) return 0;

  platform::Platform& system = platform::CurrentPlatform();
  std::string joined;
  const char* located = Locate(path.data(), joined);
  if (system.PathExists(located)) {
    platform::FileHandle handle = platform::kNone;
    if (system.OpenFileForRead(located, &handle) != platform::Status::kOk) return 0;
    const platform::ScopedFile file(system, handle);
    if (!CheckImage(system, file.Get())) return 0;
    imagePath_ = path;
  } else {
    imagePath_[0] = '\0';  // a reader without a card, for the whole of its life
  }
  const ReaderHandle readerHandle = HandleFromName(name);
  SetHandle(readerHandle);
  return readerHandle;
}

}  // namespace talven
