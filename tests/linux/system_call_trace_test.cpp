// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The trace of a failed system call names the call itself (open, ioctl with
// its request), not the backend method that made it: the same method makes
// several calls, and only the call says which one the system refused.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/system_platform.h"
#include "tests/support/trace_file.h"

namespace talven::testing {
namespace {

using platform::DeviceHandle;
using platform::Status;
using platform::SystemPlatform;

struct CallCase {
  const char* what;
  // Runs the failing call on a plain file "file" in the current directory.
  Status (*run)(SystemPlatform& system);
  Status expected;
  const char* line;  // after the stamp
};

Status OpenMissingHidDevice(SystemPlatform& system) {
  DeviceHandle device = platform::kNone;
  platform::HidReportLengths lengths;
  return system.OpenHidDevice("missing", &device, &lengths);
}

// A plain file opens as a serial port up to its exclusive claim, which only a
// terminal takes.
Status OpenFileAsSerialPort(SystemPlatform& system) {
  DeviceHandle port = platform::kNone;
  const Status status = system.OpenSerialPort("file", &port);
  if (status == Status::kOk) system.CloseDevice(port);
  return status;
}

// A plain file opens as a HID device up to its report descriptor.
Status OpenFileAsHidDevice(SystemPlatform& system) {
  DeviceHandle device = platform::kNone;
  platform::HidReportLengths lengths;
  const Status status = system.OpenHidDevice("file", &device, &lengths);
  if (status == Status::kOk) system.CloseDevice(device);
  return status;
}

TEST(SystemCallTrace, NamesTheCallThatFailed) {
  const std::vector<CallCase> cases = {
      {"open of a missing HID node", OpenMissingHidDevice, Status::kNotFound,
       R"(system open failed: errno 2 \(ENOENT\), taken as not found)"},
      {"serial claim of a plain file", OpenFileAsSerialPort, Status::kFailed,
       R"(system ioctl\(TIOCEXCL\) failed: errno 25 \(ENOTTY\), taken as failed)"},
      {"report descriptor of a plain file", OpenFileAsHidDevice, Status::kFailed,
       R"(system ioctl\(HIDIOCGRDESCSIZE\) failed: errno 25 \(ENOTTY\), taken as failed)"},
  };
  for (const CallCase& test : cases) {
    SCOPED_TRACE(test.what);
    const TraceFile trace;
    std::ofstream(trace.Directory() / "file") << "not a device";
    SystemPlatform system;
    EXPECT_EQ(test.run(system), test.expected);
    ExpectTraceLines(trace.Lines(), {test.line});
  }
}

}  // namespace
}  // namespace talven::testing
