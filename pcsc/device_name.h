// What a reader.conf.d DEVICENAME line says to this driver.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talven::pcsc {

struct DeviceName {
  std::string reader;     // the library's reader name: "/dev/ttyUSB0", "LINKSAFE", "FILECARD1"
  std::string directory;  // file cards: where CardImage<n> lies; empty otherwise
};

// "talven:<reader name>", and for a file card "talven:FILECARD<n>@<directory>".
// The prefix keeps a colon in every name (pcscd stat()s a device name without
// one and gives up when that fails). Nothing when the prefix or the reader
// name is missing, or a file card's directory is empty.
std::optional<DeviceName> ParseDeviceName(std::string_view deviceName);

}  // namespace talven::pcsc
