// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The lines of the Windows test program: COM ports whose far ends a native
// program serves (run_under_wine.sh sets this up). TALVEN_TEST_COM_PORTS
// names them, separated by commas; each case takes the next unused one.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "talvenreader.h"
#include "tests/serial/serial_line.h"

namespace talven::testing {
namespace {

class ComPortLine : public SerialLine {
 public:
  explicit ComPortLine(std::string name) : name_(std::move(name)) {}
  const std::string& PortName() const override { return name_; }
  // Device names know no case, prefix or trailing '.', ' ': \\.\com21,
  // \\?\COM21 and "\\.\COM21 " all are \\.\COM21 (a trailing ':' is
  // the DOS spelling, COM3:, which Wine opens for COM1 to COM9 only).
  std::vector<std::string> OtherNames() const override {
    std::string lower = name_;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string other = name_;
    other[2] = '?';
    return {lower, other, name_ + ".", name_ + " "};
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

namespace talven::testing {
namespace {

// The port and what the open should give, for the program run as a second
// process (AnotherProcess below); unset in the first.
constexpr char kChildPort[] = "TALVEN_TEST_CHILD_PORT";
constexpr char kChildExpects[] = "TALVEN_TEST_CHILD_EXPECTS";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Runs this program again, as another process, for ComPortChild.OpensAsTold
// alone, with CT_open of `port` expected to `expects` ("opens" or
// "refused"). True when it found so.
bool SecondProcessFinds(const std::string& port, const char* expects) {
  char self[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(nullptr, self, sizeof self);
  if (length == 0 || length == sizeof self) return false;
  char command[MAX_PATH + 80];
  std::snprintf(command, sizeof command,
                "\"%s\" --gtest_brief=1 --gtest_filter=ComPortChild.OpensAsTold", self);
  ::SetEnvironmentVariableA(kChildPort, port.c_str());
  ::SetEnvironmentVariableA(kChildExpects, expects);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started = ::CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &child);
  ::SetEnvironmentVariableA(kChildPort, nullptr);
  ::SetEnvironmentVariableA(kChildExpects, nullptr);
  if (!started) return false;
  DWORD code = 1;
  const bool ended = ::WaitForSingleObject(child.hProcess, 60000) == WAIT_OBJECT_0 &&
                     ::GetExitCodeProcess(child.hProcess, &code);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  return ended && code == 0;
}

TEST(ComPortChild, OpensAsTold) {
  const std::string port = Environment(kChildPort);
  if (port.empty()) GTEST_SKIP() << "run by AnotherProcess only";
  const ReaderHandle reader = CT_open(port.c_str());
  EXPECT_EQ(reader != 0, Environment(kChildExpects) == "opens") << port;
  if (reader != 0) {
    EXPECT_EQ(CT_close(reader), 0);
  }
}

// The library claims the port for the process that opened it (a named object
// per port), as flock() does on Linux; Wine alone would let both processes
// in, each taking the other's answers. Any spelling is the same claim, and a
// close gives it up.
TEST(AnotherProcess, IsRefusedAPortThisOneHoldsByAnyName) {
  const std::unique_ptr<SerialLine> line = MakeSerialLine();
  ASSERT_NE(line, nullptr);
  const std::string& port = line->PortName();
  const ReaderHandle reader = CT_open(port.c_str());
  ASSERT_NE(reader, 0u);
  EXPECT_TRUE(SecondProcessFinds(port, "refused"));
  for (const std::string& other : line->OtherNames()) {
    EXPECT_TRUE(SecondProcessFinds(other, "refused")) << other;
  }
  EXPECT_EQ(CT_close(reader), 0);
  EXPECT_TRUE(SecondProcessFinds(port, "opens"));
  // The second process's claim ended with its close.
  const ReaderHandle again = CT_open(port.c_str());
  EXPECT_NE(again, 0u);
  if (again != 0) {
    EXPECT_EQ(CT_close(again), 0);
  }
}

// A file card holding the value Windows hands out next: the port's handle is
// moved to another value (as Linux moves a descriptor), the port opens, and
// the file card keeps its handle. The issue was every serial open failing
// while such a card was open.
TEST(ComPortHandle, AHandleThatAFileCardHoldsIsMoved) {
  const std::unique_ptr<SerialLine> line = MakeSerialLine();
  ASSERT_NE(line, nullptr);
  const char* port = line->PortName().c_str();
  const ReaderHandle first = CT_open(port);
  ASSERT_NE(first, 0u);
  ASSERT_EQ(CT_close(first), 0);
  // No image: a reader without a card, with the freed value as its handle.
  const std::string card = "FILECARD" + std::to_string(static_cast<std::int64_t>(first) - 100);
  ASSERT_EQ(CT_open(card.c_str()), first);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const ReaderHandle reader = CT_open(port);
    EXPECT_NE(reader, 0u);
    EXPECT_NE(reader, first);
    EXPECT_EQ(CT_reset(reader), 0x9000u) << "the moved handle reaches the port";
    std::uint8_t length = 255;
    std::uint8_t atr[255];
    EXPECT_EQ(ICC_reset(first, &length, atr), 0x6200u) << "the card lost its handle";
    if (reader != 0) {
      EXPECT_EQ(CT_close(reader), 0);
    }
  }
  EXPECT_EQ(CT_close(first), 0);
}

}  // namespace
}  // namespace talven::testing
