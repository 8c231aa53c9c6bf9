// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The Win32 HID backend against the system's own Hid.dll and SetupAPI (under
// Wine in CI, where no reader is attached), and its overlapped report I/O on
// a named pipe standing in for a device, opened as the backend opens one.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/hid_device.h"
#include "platform/windows/windows_support.h"
#include "reader/reader_models.h"
#include "reader/usb_ids.h"
#include "talvenreader.h"
#include "tests/support/forwarding_platform.h"
#include "transport/hid_reader.h"

namespace talven::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(WindowsHid, ListsTheSystemsDevicesAndNoReader) {
  std::vector<HidDeviceInfo> devices;
  ASSERT_EQ(NativePlatform().ListHidDevices(&devices), Status::kOk);
  for (const HidDeviceInfo& device : devices) {
    EXPECT_NE(device.vendorId, usb::kReaderVendorId) << device.path;
    EXPECT_FALSE(device.path.empty());
    EXPECT_FALSE(device.usb.has_value()) << device.path;
  }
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
    ASSERT_EQ(windows::OpenHidHandle(name_.c_str(), &device_), Status::kOk);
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

  // Long enough for a pipe that takes the report at once.
  static constexpr std::uint32_t kWriteTimeoutMs = 5000;

  Platform& platform = NativePlatform();
  std::string name_;
  HANDLE server_ = INVALID_HANDLE_VALUE;
  DeviceHandle device_ = kNone;
};

TEST_F(WindowsHidReports, ReportsGoBothWaysWhole) {
  const Bytes out = {0x00, 0x01, 0x00, 0x02, 0x20, 0x00, 0x00, 0x00};
  ASSERT_EQ(platform.WriteHidReport(device_, out, kWriteTimeoutMs), Status::kOk);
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

// A handle moves to a value not below the one asked for, keeps its device
// and frees the old value; one that cannot be reached leaves it as it was.
TEST_F(WindowsHidReports, AMovedHandleReachesTheSameDevice) {
  for (const std::uint32_t above : {1u, 4u, 400u}) {
    SCOPED_TRACE(above);
    const DeviceHandle old = device_;
    DeviceHandle moved = kNone;
    ASSERT_EQ(platform.MoveDevice(old, old + above, &moved), Status::kOk);
    EXPECT_GE(moved, old + above);
    device_ = moved;
    const Bytes out = {0x00, 0x01, 0x00, 0x02, 0x20, 0x00, 0x00, static_cast<std::uint8_t>(above)};
    ASSERT_EQ(platform.WriteHidReport(device_, out, kWriteTimeoutMs), Status::kOk);
    std::array<std::uint8_t, 16> received{};
    DWORD count = 0;
    ASSERT_TRUE(::ReadFile(server_, received.data(), received.size(), &count, nullptr));
    EXPECT_EQ(Bytes(received.begin(), received.begin() + count), out);
  }
  DeviceHandle moved = kNone;
  EXPECT_EQ(platform.MoveDevice(device_, 0x7FFFFFF0u, &moved), Status::kUnsupported);
  EXPECT_EQ(moved, kNone);
  const Bytes out = {0x00, 0x05, 1, 2, 3, 4, 5, 6};
  ASSERT_EQ(platform.WriteHidReport(device_, out, kWriteTimeoutMs), Status::kOk);
}

// A device that stops taking output reports: the pipe's buffer is full and
// nobody reads it. Each write ends, timed out, and the device still closes.
TEST_F(WindowsHidReports, AWriteToADeviceThatTakesNoMoreIsBounded) {
  using Clock = std::chrono::steady_clock;
  constexpr std::uint32_t kDeadlineMs = 200;
  const Bytes out(64, 0xA5);
  Status status = Status::kOk;
  Clock::duration longest{};
  for (int i = 0; i < 1000 && status == Status::kOk; ++i) {
    const Clock::time_point start = Clock::now();
    status = platform.WriteHidReport(device_, out, kDeadlineMs);
    longest = std::max(longest, Clock::now() - start);
  }
  EXPECT_EQ(status, Status::kTimedOut);
  EXPECT_EQ(platform.WriteHidReport(device_, out, kDeadlineMs), Status::kTimedOut)
      << "a second write";
  // Bounded, by the deadline passed and a wide margin for a loaded machine.
  EXPECT_LT(longest, std::chrono::milliseconds(kDeadlineMs + 10000));
  EXPECT_EQ(platform.CloseDevice(device_), Status::kOk);
  device_ = kNone;
}

// One HID reader whose device is a pipe: the listing and the report layout
// are played here, the device's handle and I/O are the backend's own.
class PipeHidPlatform : public talven::testing::ForwardingPlatform {
 public:
  PipeHidPlatform(std::string path, std::uint16_t productId)
      : path_(std::move(path)), productId_(productId) {}
  Status ListHidDevices(std::vector<HidDeviceInfo>* devices) override {
    HidDeviceInfo device;
    device.path = path_;
    device.vendorId = usb::kReaderVendorId;
    device.productId = productId_;
    *devices = {device};
    return Status::kOk;
  }
  Status OpenHidDevice(const char* path, DeviceHandle* device, HidReportLengths* lengths) override {
    const Status status = windows::OpenHidHandle(path, device);
    if (status == Status::kOk) *lengths = {64, 64};
    return status;
  }

 private:
  std::string path_;
  std::uint16_t productId_;
};

// The reader whose device stopped taking reports: the exchange ends, and a
// CT_close made meanwhile waits for no more than that exchange.
TEST(WindowsHidReader, CloseBehindAStuckWriteIsBounded) {
  const models::HidModel& model = models::kHidModels.front();
  const std::string path =
      "\\\\.\\pipe\\talven-hid-reader-" + std::to_string(::GetCurrentProcessId());
  // Room for nothing: no report is taken until the device side reads.
  HANDLE server = ::CreateNamedPipeA(path.c_str(), PIPE_ACCESS_DUPLEX,
                                     PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 0, 0,
                                     0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  PipeHidPlatform pipe(path, model.productId);
  const ScopedPlatformOverride override(pipe);
  const std::string name(model.prefix);
  const ReaderHandle reader = CT_open(name.c_str());
  ASSERT_NE(reader, 0u);
  if (!::ConnectNamedPipe(server, nullptr)) {
    ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_PIPE_CONNECTED));
  }

  using Clock = std::chrono::steady_clock;
  std::uint32_t answer = 0;
  std::thread call([&] { answer = CT_reset(reader); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the call is inside its write
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(CT_close(reader), 0);
  const Clock::duration closing = Clock::now() - start;
  call.join();
  EXPECT_NE(answer, 0x9000u);
  // At most one exchange: the write's limit and the answer's deadline.
  EXPECT_LT(closing, std::chrono::milliseconds(2 * HidReader::kReportWriteTimeoutMs + 10000));
  ::CloseHandle(server);
}

}  // namespace
}  // namespace talven::platform
