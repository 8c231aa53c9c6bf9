// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The platform calls that only the PC/SC driver makes, each made to fail:
// the driver answers as documented, holds nothing afterwards, and works
// again once the fault is gone. (The entry points' calls have their table in
// tests/fault_injection_test.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "pcsc/device_name.h"
#include "pcsc/pcsc_lite.h"
#include "pcsc/reader_identity.h"
#include "reader/usb_ids.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/hid_test_fixture.h"
#include "tests/support/no_system_platform.h"

namespace talven::testing {
namespace {

constexpr DWORD kLun = 9 << 16;

// A serial reader named by a link has the channel of the port behind it;
// while the link cannot be resolved, that of the number its own name ends in.
TEST(DriverFaults, ResolvePathFailingGivesTheChannelOfTheNameAsGiven) {
  NoSystemPlatform system;
  FakeFileSystem files{system};
  const platform::ScopedPlatformOverride override{files};
  files.PutLink("/dev/serial/by-id/usb-Talven-if00-port0", "/dev/ttyUSB3");
  const pcsc::DeviceName name =
      *pcsc::ParseDeviceName("talven:/dev/serial/by-id/usb-Talven-if00-port0");
  EXPECT_EQ(pcsc::ChannelIdOf(name), 0x00010003u);
  files.Fail(FileCall::kResolve, platform::Status::kAccessDenied);
  EXPECT_EQ(pcsc::ChannelIdOf(name), 0x00010000u);
  EXPECT_EQ(files.FailedCalls(), 1);
  files.Heal(FileCall::kResolve);
  EXPECT_EQ(pcsc::ChannelIdOf(name), 0x00010003u);
  EXPECT_EQ(system.Reached(), 0) << system.FirstCall() << " reached the system";
}

class DriverUsbFaults : public HidFixture,
                        public ::testing::WithParamInterface<platform::Status> {};

// A plugged-in reader whose device cannot be looked for, as the HID devices
// cannot be listed, is refused (after a second of looks), with nothing left
// open; pcscd's next naming of it succeeds once the fault is gone.
TEST_P(DriverUsbFaults, ListHidDevicesFailingRefusesTheReaderAndHoldsNothing) {
  FakeHidPlatform::Device& device = AddReader(usb::kTr750ProductId);
  device.info.usb = platform::UsbInterfaceLocation{1, 2, 0};
  std::string name = "usb:2b7c/ee01:libudev:0:/dev/bus/usb/001/002";
  fake.Fail(HidCall::kList, GetParam());
  EXPECT_EQ(IFDHCreateChannelByName(kLun, name.data()), IFD_COMMUNICATION_ERROR);
  EXPECT_GT(fake.FailedCalls(), 0);
  EXPECT_EQ(IFDHICCPresence(kLun), IFD_ICC_NOT_PRESENT);
  EXPECT_FALSE(device.open);
  EXPECT_EQ(fake.Calls(HidCall::kOpen), 0);

  fake.Heal(HidCall::kList);
  ASSERT_EQ(IFDHCreateChannelByName(kLun, name.data()), IFD_SUCCESS);
  EXPECT_EQ(IFDHICCPresence(kLun), IFD_ICC_PRESENT);
  EXPECT_EQ(IFDHCloseChannel(kLun), IFD_SUCCESS);
  EXPECT_EQ(fake.OpenDevices(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Statuses, DriverUsbFaults,
                         ::testing::Values(platform::Status::kNotFound,
                                           platform::Status::kMissingEntry,
                                           platform::Status::kNoMemory, platform::Status::kFailed));

}  // namespace
}  // namespace talven::testing
