// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "tools/talven/serial_ports.h"

namespace talven::tool {

const char* const kDefaultDeviceDirectory = "";

std::vector<std::string> ListSerialPorts(const std::string&) {
  std::vector<std::string> ports;
  for (int number = 1; number <= 32; ++number) {
    const std::string name = "COM" + std::to_string(number);
    // The \\.\ form reaches COM10 and above too.
    const std::string device = "\\\\.\\" + name;
    const HANDLE port = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (port == INVALID_HANDLE_VALUE) continue;
    CloseHandle(port);
    // COM1 to COM9 open by their plain names, which Windows keeps in every
    // folder; COM10 and above only by the device path, which is what we show.
    ports.push_back(number < 10 ? name : device);
  }
  return ports;
}

}  // namespace talven::tool
