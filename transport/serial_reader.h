// A card reader on a serial port; the whole reader name is the port's name.
#pragma once

#include "reader/reader.h"

namespace talven {

class SerialReader : public Reader {
 public:
  SerialReader() = default;
  ~SerialReader() override = default;
};

}  // namespace talven
