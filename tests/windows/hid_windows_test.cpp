// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The Win32 HID backend against the system's own Hid.dll and SetupAPI (under
// Wine in CI, where no reader is attached), and its overlapped report I/O on
// a named pipe standing in for a device.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/windows_support.h"
#include "reader/reader_models.h"
#include "reader/usb_ids.h"
#include "talvenreader.h"

namespace talven::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(WindowsHid, BindsTheSystemLibraryAndFindsNoReader) {
  Platform& system = NativePlatform();
  HidLibrary library = kNone;
  ASSERT_EQ(system.BindHidLibrary(&library), Status::kOk);
  HidDeviceList list = kNone;
  ASSERT_EQ(system.OpenHidDeviceList(library, &list), Status::kOk);
  char vendor[16];
  std::snprintf(vendor, sizeof vendor, "vid_%04x", unsigned{usb::kReaderVendorId});
  std::string path;
  std::uint32_t index = 0;
  Status step = Status::kOk;
  for (; index < 10000; ++index) {
    step = system.GetHidDevicePath(list, index, &path);
    if (step != Status::kOk) break;
    EXPECT_EQ(path.find(vendor), std::string::npos) << path;
  }
  EXPECT_EQ(step, Status::kEndOfList);
  system.CloseHidDeviceList(list);
  system.ReleaseHidLibrary(library);
}

TEST(WindowsHid, EveryModelIsAbsentAndDoesNotOpen) {
  for (const models::HidModel& model : models::kHidModels) {
    const std::string name(model.prefix);
    std::int32_t status = 0;
    EXPECT_EQ(GetReaderStatus(name.c_str(), &status), 0) << name;
    EXPECT_EQ(status, 200) << name;
    EXPECT_EQ(CT_open(name.c_str()), 0u) << name;
  }
}

// A message-mode pipe keeps report boundaries, as a HID device does.
class WindowsHidReports : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = "\\\\.\\pipe\\talven-hid-" + std::to_string(::GetCurrentProcessId());
    server_ = ::CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_DUPLEX,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096,
                                 4096, 0, nullptr);
    ASSERT_NE(server_, INVALID_HANDLE_VALUE);
    ASSERT_EQ(platform.OpenHidDevice(name_.c_str(), &device_), Status::kOk);
    if (!::ConnectNamedPipe(server_, nullptr)) {
      ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_PIPE_CONNECTED));
    }
  }
  void TearDown() override {
    if (device_ != kNone) {
      EXPECT_EQ(platform.CloseDevice(device_), Status::kOk);
    }
    if (server_ != INVALID_HANDLE_VALUE) ::CloseHandle(server_);
  }
  void DeviceSends(const Bytes& report) {
    DWORD written = 0;
    ASSERT_TRUE(
        ::WriteFile(server_, report.data(), static_cast<DWORD>(report.size()), &written, nullptr));
  }

  Platform& platform = NativePlatform();
  std::string name_;
  HANDLE server_ = INVALID_HANDLE_VALUE;
  DeviceHandle device_ = kNone;
};

TEST_F(WindowsHidReports, ReportsGoBothWaysWhole) {
  const Bytes out = {0x00, 0x01, 0x00, 0x02, 0x20, 0x00, 0x00, 0x00};
  ASSERT_EQ(platform.WriteHidReport(device_, out), Status::kOk);
  std::array<std::uint8_t, 16> received{};
  DWORD count = 0;
  ASSERT_TRUE(::ReadFile(server_, received.data(), received.size(), &count, nullptr));
  EXPECT_EQ(Bytes(received.begin(), received.begin() + count), out);

  const Bytes in = {0x00, 0x02, 0x90, 0x00, 0x00, 0x00, 0x00, 0x00};
  DeviceSends(in);
  std::array<std::uint8_t, 8> report{};
  std::size_t got = 0;
  ASSERT_EQ(platform.ReadHidReport(device_, report, &got, 5000), Status::kOk);
  EXPECT_EQ(Bytes(report.begin(), report.begin() + got), in);
}

TEST_F(WindowsHidReports, ASilentDeviceTimesOutAndLosesNothing) {
  std::array<std::uint8_t, 8> report{};
  std::size_t got = 99;
  EXPECT_EQ(platform.ReadHidReport(device_, report, &got, 50), Status::kTimedOut);
  EXPECT_EQ(got, 99u);
  // The cancelled read took nothing: the next report arrives whole.
  const Bytes in = {0x00, 0x05, 1, 2, 3, 4, 5, 6};
  DeviceSends(in);
  ASSERT_EQ(platform.ReadHidReport(device_, report, &got, 5000), Status::kOk);
  EXPECT_EQ(Bytes(report.begin(), report.begin() + got), in);
}

// The look before each command: a read that waits for nothing finds no report
// on a silent device, and takes one that waits, whole.
TEST_F(WindowsHidReports, ALookWithoutWaitingFindsOnlyAReportThatWaits) {
  std::array<std::uint8_t, 8> report{};
  std::size_t got = 99;
  EXPECT_EQ(platform.ReadHidReport(device_, report, &got, 0), Status::kTimedOut);
  const Bytes in = {0x00, 0x02, 0x90, 0x00, 0x00, 0x00, 0x00, 0x00};
  DeviceSends(in);
  Status looked = Status::kTimedOut;
  // The report may take a moment to reach the pipe's queue.
  for (int tries = 0; tries < 100 && looked == Status::kTimedOut; ++tries) {
    looked = platform.ReadHidReport(device_, report, &got, 0);
    if (looked == Status::kTimedOut) ::Sleep(10);
  }
  ASSERT_EQ(looked, Status::kOk);
  EXPECT_EQ(Bytes(report.begin(), report.begin() + got), in);
  EXPECT_EQ(platform.ReadHidReport(device_, report, &got, 0), Status::kTimedOut);
}

TEST_F(WindowsHidReports, AGoneDeviceFailsTheRead) {
  ::CloseHandle(server_);
  server_ = INVALID_HANDLE_VALUE;
  std::array<std::uint8_t, 8> report{};
  std::size_t got = 0;
  const Status status = platform.ReadHidReport(device_, report, &got, 5000);
  EXPECT_NE(status, Status::kOk);
  EXPECT_NE(status, Status::kTimedOut);
}

}  // namespace
}  // namespace talven::platform
