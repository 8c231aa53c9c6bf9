// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The card-image file, of arbitrary contents and size (or a directory, or
// none), rewritten and removed between calls, through the registry: open,
// reset the card, ask the status, close, with file calls that fail. Without
// failures every result is worked out here on its own and compared; with them
// every result is still one of the documented ones, and only a success writes
// to the caller's length byte and buffer. No file stays open after any call,
// and the registry holds exactly the readers opened and not closed.
//
// Input: a suffix byte (mod 4: "7", "-100", "05", or a size byte mod 8 and
// that many characters), an entry, then an operation count (1 byte, mod 12,
// plus 1) and per operation a kind byte (mod 8): open; reset the card (a byte
// for the handle and null pointers, a capacity byte); status; a new entry;
// fail a file call (a byte: call, successes before it, or heal all); close;
// reset the terminal and transmit; remove the entry. An entry is a mode byte
// (mod 4): a file of the image size (a size byte and its first bytes), a file
// of any size (16 bits mod 11000, a size byte and its first bytes), none, or
// a directory.
#include <string>

#include "api/reader_manager.h"
#include "fuzz/fuzz_support.h"
#include "talvenreader.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/no_system_platform.h"

namespace talven::fuzz {
namespace {

using testing::FakeFileSystem;
using testing::FileCall;

constexpr std::size_t kImageSize = 10656;
constexpr std::size_t kMaxAtr = 100;

struct Entry {
  enum class Kind { kNone, kFile, kDirectory } kind = Kind::kNone;
  Bytes contents;

  static Entry From(Input& input) {
    Entry entry;
    switch (input.U8() % 4) {
      case 0:
        entry.kind = Kind::kFile;
        entry.contents = input.Take(input.U8());
        entry.contents.resize(kImageSize, 0xA5);
        break;
      case 1: {
        entry.kind = Kind::kFile;
        const std::size_t size = input.U16() % 11000;
        entry.contents = input.Take(input.U8());
        entry.contents.resize(size, 0x5A);
        break;
      }
      case 2:
        break;
      default:
        entry.kind = Kind::kDirectory;
    }
    return entry;
  }

  void PutInto(FakeFileSystem& files, const std::string& path) const {
    files.Remove(path);
    if (kind == Kind::kFile) files.PutFile(path, contents);
    if (kind == Kind::kDirectory) files.PutDirectory(path);
  }

  // The declared ATR length, when the record is readable at all.
  bool Record(std::size_t& length) const {
    if (kind != Kind::kFile || contents.size() < 2) return false;
    length = static_cast<std::size_t>(contents[0]) << 8 | contents[1];
    return length >= 1 && length <= kMaxAtr && contents.size() >= 2 + length;
  }
  bool ValidImage() const {
    std::size_t length = 0;
    return Record(length) && contents.size() == kImageSize;
  }
};

std::string SuffixFrom(Input& input) {
  switch (input.U8() % 4) {
    case 0:
      return "7";
    case 1:
      return "-100";  // handle 0: never opens
    case 2:
      return "05";
    default: {
      const Bytes bytes = input.Take(input.U8() % 8);
      std::string suffix(bytes.begin(), bytes.end());
      for (char& c : suffix) {
        if (c == '\0') c = '0';
      }
      return suffix;
    }
  }
}

void Run(Input& input) {
  testing::NoSystemPlatform system;
  FakeFileSystem files(system);
  const platform::ScopedPlatformOverride override(files);
  ReaderManager manager;

  const std::string suffix = SuffixFrom(input);
  const std::string name = "FILECARD" + suffix;
  const std::string path = "CardImage" + suffix;
  const bool designates = !suffix.empty() && suffix.find_first_of("/\\") == std::string::npos;
  const ReaderHandle expectedHandle = ExpectedFileCardHandle(suffix);
  Entry entry = Entry::From(input);
  if (designates) entry.PutInto(files, path);

  // The registered readers of this name, oldest first: whether each has a card.
  std::vector<bool> readers;
  bool failing = false;  // a file call is made to fail

  for (int operations = input.U8() % 12 + 1; operations > 0; --operations) {
    switch (input.U8() % 8) {
      case 0: {
        const ReaderHandle handle = manager.OpenReader(name.c_str());
        if (handle != 0) {
          FUZZ_CHECK(handle == expectedHandle && designates);
          readers.push_back(entry.kind == Entry::Kind::kFile);
        }
        if (!failing) {
          const bool opens = designates && expectedHandle != 0 &&
                             (entry.kind == Entry::Kind::kNone || entry.ValidImage());
          FUZZ_CHECK((handle != 0) == opens);
        }
        break;
      }
      case 1: {
        const std::uint8_t shape = input.U8();
        const ReaderHandle handle = (shape & 1) != 0 ? expectedHandle : expectedHandle + 1;
        const bool nullLength = (shape & 0x82) == 0x82, nullAtr = (shape & 0x84) == 0x84;
        const std::uint8_t capacity = input.U8();
        GuardedBuffer atr(capacity);
        GuardedBuffer lengthCell(1);
        lengthCell.Data()[0] = capacity;
        const std::uint32_t result = manager.ResetReaderCard(
            handle, nullLength ? nullptr : lengthCell.Data(), nullAtr ? nullptr : atr.Data());
        FUZZ_CHECK(atr.GuardsIntact() && lengthCell.GuardsIntact());

        const bool registered = handle == expectedHandle && !readers.empty();
        std::size_t length = 0;
        const bool fits = entry.Record(length) && length <= capacity;
        std::uint32_t expected = TALVEN_SW_CARD_IMAGE_ERROR;
        if (!registered) {
          expected = TALVEN_SW_NO_READER;
        } else if (nullLength || nullAtr) {
          expected = TALVEN_SW_CARD_IMAGE_ERROR;
        } else if (!readers.back()) {
          expected = TALVEN_SW_NO_CARD;
        } else if (fits) {
          expected = TALVEN_SW_SUCCESS;
        }
        if (result == TALVEN_SW_SUCCESS) {
          FUZZ_CHECK(expected == TALVEN_SW_SUCCESS && lengthCell.Data()[0] == length);
          FUZZ_CHECK(std::equal(entry.contents.begin() + 2, entry.contents.begin() + 2 + length,
                                atr.Data()));
          FUZZ_CHECK(atr.UntouchedFrom(length));
        } else {
          FUZZ_CHECK(atr.Untouched() && lengthCell.Data()[0] == capacity);
          FUZZ_CHECK(result == expected || (failing && expected == TALVEN_SW_SUCCESS &&
                                            result == TALVEN_SW_CARD_IMAGE_ERROR));
        }
        break;
      }
      case 2: {
        std::int32_t status = -1;
        FUZZ_CHECK(manager.QueryReaderStatus(name.c_str(), &status) == 0);
        // A name that never opens (handle 0) is absent too.
        const bool exists = designates && expectedHandle != 0 && entry.kind != Entry::Kind::kNone;
        FUZZ_CHECK(status == (exists ? TALVEN_READER_PRESENT : TALVEN_READER_ABSENT));
        break;
      }
      case 3:
        entry = Entry::From(input);
        if (designates) entry.PutInto(files, path);
        break;
      case 4: {
        const std::uint8_t which = input.U8();
        if ((which & 0x80) != 0) {
          for (const FileCall call :
               {FileCall::kOpen, FileCall::kSize, FileCall::kRead, FileCall::kClose}) {
            files.Heal(call);
          }
          failing = false;
        } else {
          files.Fail(static_cast<FileCall>(which % 4), platform::Status::kFailed, (which >> 2) % 3);
          failing = true;
        }
        break;
      }
      case 5: {
        const std::int32_t closed = manager.CloseReader(expectedHandle);
        FUZZ_CHECK(closed == (readers.empty() ? -1 : 0));
        if (!readers.empty()) readers.pop_back();
        break;
      }
      case 6: {
        const bool registered = !readers.empty();
        FUZZ_CHECK(manager.ResetReader(expectedHandle) ==
                   (registered ? TALVEN_SW_SUCCESS : TALVEN_SW_NO_READER));
        GuardedBuffer response(16);
        std::uint8_t length = 16;
        const std::uint8_t command[] = {0x00, 0x84, 0x00, 0x00, 0x08};
        FUZZ_CHECK(manager.TransmitToCard(expectedHandle, sizeof command, command, &length,
                                          response.Data()) ==
                   (registered ? TALVEN_SW_NO_ANSWER : TALVEN_SW_NO_READER));
        // A file card exchanges no APDUs: no data bytes, the buffer untouched;
        // a handle no reader has leaves the length as it was.
        FUZZ_CHECK(length == (registered ? 0 : 16) && response.Untouched());
        break;
      }
      default:
        entry = Entry{};
        files.Remove(path);
    }
    FUZZ_CHECK(files.OpenFiles() == 0 && files.StrayHandles() == 0);
    FUZZ_CHECK(manager.Readers().Size() == readers.size());
  }

  while (!readers.empty()) {
    FUZZ_CHECK(manager.CloseReader(expectedHandle) == 0);
    readers.pop_back();
  }
  FUZZ_CHECK(manager.CloseReader(expectedHandle) == -1 && manager.Readers().Size() == 0);
  FUZZ_CHECK(system.Reached() == 0);
}

}  // namespace
}  // namespace talven::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talven::fuzz::Input input(data, size);
  talven::fuzz::Run(input);
  return 0;
}
