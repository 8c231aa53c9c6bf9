// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The lines of the Windows test program: COM ports whose far ends a native
// program serves (run_under_wine.sh sets this up). TALVEN_TEST_COM_PORTS
// names them, separated by commas; each case takes the next unused one.
#include <cctype>
#include <cstdlib>
#include <string>

#include "tests/serial/serial_line.h"

namespace talven::testing {
namespace {

class ComPortLine : public SerialLine {
 public:
  explicit ComPortLine(std::string name) : name_(std::move(name)) {}
  const std::string& PortName() const override { return name_; }
  // Device names know no case: \\.\com21 is \\.\COM21.
  std::string OtherName() const override {
    std::string other = name_;
    for (char& c : other) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return other;
  }

 private:
  std::string name_;
};

}  // namespace

std::unique_ptr<SerialLine> MakeSerialLine() {
  static std::size_t next = 0;
  const char* ports = std::getenv("TALVEN_TEST_COM_PORTS");
  if (ports == nullptr) return nullptr;
  const std::string list = ports;
  std::size_t start = 0;
  for (std::size_t i = 0; i < next && start != std::string::npos; ++i) {
    start = list.find(',', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos || start >= list.size()) return nullptr;
  ++next;
  return std::make_unique<ComPortLine>(list.substr(start, list.find(',', start) - start));
}

}  // namespace talven::testing
