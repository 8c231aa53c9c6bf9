#include "pcsc/device_name.h"

#include "filecard/card_name.h"

namespace talven::pcsc {

namespace {
constexpr std::string_view kScheme = "talven:";
}  // namespace

std::optional<DeviceName> ParseDeviceName(std::string_view deviceName) {
  if (!deviceName.starts_with(kScheme)) return std::nullopt;
  std::string_view reader = deviceName.substr(kScheme.size());
  std::string_view directory;
  if (reader.starts_with(filecard::kReaderPrefix)) {
    // The first '@' ends the card's name: a directory may hold one, a card number may not.
    if (const auto at = reader.find('@'); at != std::string_view::npos) {
      directory = reader.substr(at + 1);
      reader = reader.substr(0, at);
      if (directory.empty()) return std::nullopt;
    }
  }
  if (reader.empty()) return std::nullopt;
  return DeviceName{std::string(reader), std::string(directory)};
}

}  // namespace talven::pcsc
