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
#include "tests/support/usb_places.h"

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

class DriverUsbFaults : public HidFixture {
 protected:
  UsbPlaces usb{fake};
  platform::ScopedPlatformOverride usbInForce_{usb};
};

// A plugged-in reader whose device cannot be looked up is refused, with
// nothing left open; pcscd's next naming of it succeeds once the fault is gone.
TEST_F(DriverUsbFaults, FindUsbHidDeviceFailingRefusesTheReaderAndHoldsNothing) {
  FakeHidPlatform::Device& device = AddReader(usb::kTr750ProductId);
  usb.places.push_back({{1, 2, 0}, device.path});
  std::string name = "usb:2b7c/ee01:libudev:0:/dev/bus/usb/001/002";
  usb.failures.Fail(UsbCall::kFind);
  EXPECT_EQ(IFDHCreateChannelByName(kLun, name.data()), IFD_COMMUNICATION_ERROR);
  EXPECT_GT(usb.failures.Failed(), 0);
  EXPECT_EQ(IFDHICCPresence(kLun), IFD_ICC_NOT_PRESENT);
  EXPECT_FALSE(device.open);
  EXPECT_EQ(fake.LiveBindings(), 0u);

  usb.failures.Heal(UsbCall::kFind);
  ASSERT_EQ(IFDHCreateChannelByName(kLun, name.data()), IFD_SUCCESS);
  EXPECT_EQ(IFDHICCPresence(kLun), IFD_ICC_PRESENT);
  EXPECT_EQ(IFDHCloseChannel(kLun), IFD_SUCCESS);
  EXPECT_EQ(fake.OpenDevices(), 0u);
  EXPECT_EQ(fake.LiveBindings(), 0u);
}

}  // namespace
}  // namespace talven::testing
