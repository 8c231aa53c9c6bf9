// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/serial_ports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <stdlib.h>
#endif

namespace talven::tool {
namespace {

#ifndef _WIN32
// Only names made of tty, one of S, USB or ACM, and decimal digits are listed, so "ttyS", "ttySX",
// "tty0", "ttyUSB1a" and "null" are left out. The result is ordered by kind (S, USB, ACM) and then
// by number as a number, so ttyS2 comes before ttyS10.
TEST(SerialPortsTest, ListsTtyPortsByKindAndNumber) {
  std::string pattern = (std::filesystem::temp_directory_path() / "talven-dev-XXXXXX").string();
  // mkdtemp overwrites the XXXXXX in place, so pattern then holds the created directory's path.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  for (const char* name :
       {"ttyS10", "ttyS2", "ttyACM1", "ttyUSB0", "ttyS", "ttySX", "tty0", "ttyUSB1a", "null"}) {
    // Plain files are accepted, so selection is by name, not by file type.
    std::ofstream(dir / name).put('\0');
  }
  const std::string base = dir.string() + "/";
  EXPECT_EQ(ListSerialPorts(dir.string()),
            (std::vector<std::string>{base + "ttyS2", base + "ttyS10", base + "ttyUSB0",
                                      base + "ttyACM1"}));
  std::filesystem::remove_all(dir);
  // A directory that no longer exists gives an empty list, not an error.
  EXPECT_TRUE(ListSerialPorts(dir.string()).empty());
}
#endif

}  // namespace
}  // namespace talven::tool
