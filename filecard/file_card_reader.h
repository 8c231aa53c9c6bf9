// A reader without hardware: the card is the file CardImage<suffix> in the
// current directory, for the reader name FILECARD<suffix>.
#pragma once

#include <array>

#include "reader/reader.h"

namespace talven {

class FileCardReader final : public Reader {
 public:
  FileCardReader() = default;
  ~FileCardReader() override = default;

 private:
  // The card-image file name set by Open; empty means no card.
  [[maybe_unused]] std::array<char, 512> imagePath_{};
};

}  // namespace talven
