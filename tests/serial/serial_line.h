// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What the shared serial-line cases (serial_line_cases.cpp) need from the
// program that runs them: a serial port whose far end is a simulated reader
// that follows the test line script (test_line_script.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace talven::testing {

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // The reader name that opens the port.
  virtual const std::string& PortName() const = 0;
  // Other names that reach the same port, each written another way.
  virtual std::vector<std::string> OtherNames() const = 0;
};

// A fresh line, unused by any other case; null when none can be had.
// Natively a pseudo-terminal served in this process; in the Windows build a
// COM port whose far end a native program serves.
std::unique_ptr<SerialLine> MakeSerialLine();

}  // namespace talven::testing
