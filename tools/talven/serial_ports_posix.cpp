// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "tools/talven/serial_ports.h"

namespace talven::tool {

const char* const kDefaultDeviceDirectory = "/dev";

std::vector<std::string> ListSerialPorts(const std::string& deviceDirectory) {
  // A name counts only when it is one of these prefixes followed by nothing but decimal digits, so
  // ttyUSB0 and ttyS12 are kept while ttyS, ttySAC0 and ttyUSB0.1 are not. The index into this
  // array is also the first sort key.
  static constexpr std::array<std::string_view, 3> kKinds = {"ttyS", "ttyUSB", "ttyACM"};
  struct Port {
    std::size_t kind;
    unsigned long number;
    std::string path;
  };
  std::vector<Port> ports;
  // Because the error-code form is used, a device directory that cannot be opened gives an empty
  // list rather than an exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(deviceDirectory, error)) {
    const std::string name = entry.path().filename().string();
    for (std::size_t kind = 0; kind < kKinds.size(); ++kind) {
      const std::string_view digits =
          std::string_view(name).substr(std::min(name.size(), kKinds[kind].size()));
      // A name is tested against all three prefixes, but only one of them can be followed by
      // digits alone.
      if (!name.starts_with(kKinds[kind]) || digits.empty() ||
          !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }) ||
          digits.size() > 6) {
        continue;
      }
      ports.push_back({kind, std::stoul(std::string(digits)), entry.path().string()});
    }
  }
  // Ports are ordered by kind and then by number, not by text: ttyUSB2 comes before ttyUSB10, and
  // every ttyS port comes before any ttyUSB port.
  std::ranges::sort(ports, [](const Port& a, const Port& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
  });
  std::vector<std::string> paths;
  for (Port& port : ports) paths.push_back(std::move(port.path));
  return paths;
}

}  // namespace talven::tool
