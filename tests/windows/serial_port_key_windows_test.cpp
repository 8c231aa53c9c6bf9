// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What a COM port is known by: every spelling of one port gives one key, so
// that no spelling opens a second reader on a port this process holds (the
// ports themselves: tests/serial/com_port_line.cpp).
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace talven::platform {
namespace {

TEST(WindowsSerialPortKey, EverySpellingOfAPortIsOneKey) {
  Platform& system = NativePlatform();
  const std::string com3 = system.SerialPortKey("COM3");
  for (const char* spelling : {"com3", "COM3:", "COM3.", "COM3 ", "COM3: .", "\\\\.\\COM3",
                               "\\\\.\\com3", "\\\\?\\COM3", "//./COM3", "\\\\.\\COM3:"}) {
    EXPECT_EQ(system.SerialPortKey(spelling), com3) << spelling;
  }
  for (const char* other : {"COM4", "COM33", "COM", "\\\\.\\COM30", "\\\\.\\pipe\\COM3"}) {
    EXPECT_NE(system.SerialPortKey(other), com3) << other;
  }
  // A name with nothing left of it is its own key.
  EXPECT_EQ(system.SerialPortKey("\\\\.\\"), "\\\\.\\");
}

}  // namespace
}  // namespace talven::platform
