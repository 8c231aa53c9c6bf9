// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The serial ports this machine shows, for `talven list`. One implementation
// per system: serial_ports_posix.cpp, serial_ports_windows.cpp.
#pragma once

#include <string>
#include <vector>

namespace talven::tool {

// POSIX: the ttyS*, ttyUSB* and ttyACM* entries of the device directory
// (normally /dev), by kind and then number. Windows: COM1 to COM32, those
// that open (the directory is not used), each by a name that opens it: COM1
// to COM9 as they are, \\.\COM10 and above by their device path.
std::vector<std::string> ListSerialPorts(const std::string& deviceDirectory);

// Where ListSerialPorts looks by default.
extern const char* const kDefaultDeviceDirectory;

}  // namespace talven::tool
