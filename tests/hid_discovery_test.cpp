// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Device search, Open, Close and QueryStatus of the HID readers, against
// simulated devices behind the fake HID platform: which listed device is a
// reader's, and what a list or an open that fails leaves behind.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "api/reader_manager.h"
#include "factory/create_reader.h"
#include "reader/reader_models.h"
#include "talvenreader.h"
#include "tests/support/hid_test_fixture.h"
#include "transport/hid_models.h"

namespace talven {
namespace {

using platform::Status;
using platform::UsbInterfaceLocation;
using testing::FakeHidPlatform;
using testing::HidCall;

constexpr std::uint16_t kKeyboardVendorId = 0x046D;
constexpr std::uint16_t kKeyboardProductId = 0xC31C;

// A test name for a status row: "access_denied".
std::string NameOfStatus(const ::testing::TestParamInfo<Status>& info) {
  std::string name(platform::StatusName(info.param));
  for (char& c : name) c = c == ' ' ? '_' : c;
  return name;
}

class HidDiscovery : public testing::HidFixture {
 protected:
  Presence StatusOf(HidReader& reader) { return reader.QueryStatus("TR750"); }
};

TEST_F(HidDiscovery, EachModelFindsAndOpensItsOwnDevice) {
  fake.AddDevice(kKeyboardVendorId, kKeyboardProductId);  // someone's keyboard
  std::vector<const FakeHidPlatform::Device*> devices;
  for (const models::HidModel& model : models::kHidModels) {
    devices.push_back(&AddReader(model.productId));
  }

  for (std::size_t i = 0; i < models::kHidModels.size(); ++i) {
    const std::string name(models::kHidModels[i].prefix);
    SCOPED_TRACE(name);
    const std::unique_ptr<Reader> reader = CreateReader(name.c_str());
    EXPECT_EQ(reader->QueryStatus(name.c_str()), Presence::kPresent);
    const ReaderHandle handle = reader->Open(name.c_str());
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(reader->GetHandle(), handle);
    EXPECT_EQ(fake.DeviceFor(handle), devices[i]);
    EXPECT_TRUE(reader->Close());
  }
  EXPECT_EQ(fake.OpenDevices(), 0u);
}

// Which listed device a TR750 (vendor 2b7c, product ee01) takes for its own:
// the one with both IDs, whatever its path says.
struct IdCase {
  const char* what;
  std::uint16_t vendorId;
  std::uint16_t productId;
  std::string path;  // empty: the fake's own
  Presence status;
};
void PrintTo(const IdCase& c, std::ostream* os) {
  *os << c.what;
}

class HidIdMatch : public testing::HidFixture, public ::testing::WithParamInterface<IdCase> {};

TEST_P(HidIdMatch, TheDeviceIsTheModelsByItsVendorAndProductId) {
  const IdCase& c = GetParam();
  const FakeHidPlatform::Device& device = fake.AddDevice(c.vendorId, c.productId, {8, 8}, c.path);
  Tr750Reader reader;
  EXPECT_EQ(reader.QueryStatus("TR750"), c.status);
  const ReaderHandle handle = reader.Open("TR750");
  EXPECT_EQ(handle != 0, c.status == Presence::kPresent);
  EXPECT_EQ(fake.Calls(HidCall::kOpen), handle != 0 ? 1 : 0);
  if (handle != 0) {
    // The whole path reaches the system, however long.
    EXPECT_EQ(fake.DeviceFor(handle), &device);
    EXPECT_TRUE(reader.Close());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, HidIdMatch,
    ::testing::Values(IdCase{"the_models_ids", 0x2B7C, 0xEE01, "", Presence::kPresent},
                      IdCase{"a_hidraw_node", 0x2B7C, 0xEE01, "/dev/hidraw7", Presence::kPresent},
                      IdCase{"path_far_longer_than_999", 0x2B7C, 0xEE01, std::string(5000, 'p'),
                             Presence::kPresent},
                      IdCase{"other_product_of_the_vendor", 0x2B7C, 0xEE02, "", Presence::kAbsent},
                      IdCase{"other_vendor", 0x2B7D, 0xEE01, "", Presence::kAbsent},
                      IdCase{"ids_swapped", 0xEE01, 0x2B7C, "", Presence::kAbsent},
                      IdCase{"another_model_of_the_vendor", 0x2B7C, usb::kQbxProductId, "",
                             Presence::kAbsent},
                      IdCase{"the_ids_only_in_the_path", kKeyboardVendorId, kKeyboardProductId,
                             "\\\\?\\hid#vid_2b7c&pid_ee01#1", Presence::kAbsent}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(HidDiscovery, NoDeviceAtAllIsAbsent) {
  Tr750Reader reader;
  EXPECT_EQ(StatusOf(reader), Presence::kAbsent);
  EXPECT_EQ(reader.Open("TR750"), 0u);
  EXPECT_EQ(fake.Calls(HidCall::kOpen), 0);
}

TEST_F(HidDiscovery, TheFirstReaderOfTheModelInListOrderIsTheOnlyOneReached) {
  fake.AddDevice(kKeyboardVendorId, kKeyboardProductId);
  AddReader(usb::kQbxProductId);
  FakeHidPlatform::Device& first = AddReader(usb::kTr750ProductId);
  FakeHidPlatform::Device& second = AddReader(usb::kTr750ProductId);
  Tr750Reader reader;
  EXPECT_EQ(StatusOf(reader), Presence::kPresent);
  ASSERT_NE(reader.Open("TR750"), 0u);
  EXPECT_TRUE(first.open);

  // A second reader of the model finds the same first device again, which
  // a reader of this process holds: refused without an open; the second
  // device is never tried.
  Tr750Reader another;
  EXPECT_EQ(another.Open("TR750"), 0u);
  EXPECT_FALSE(second.open);
  EXPECT_EQ(fake.Calls(HidCall::kOpen), 1);
  // And a device that is open is still present.
  EXPECT_EQ(StatusOf(another), Presence::kPresent);
  EXPECT_TRUE(reader.Close());
}

TEST_F(HidDiscovery, ANullStatusPointerSearchesNothing) {
  AddReader();
  ReaderManager manager;
  EXPECT_EQ(manager.QueryReaderStatus("TR750", nullptr), TALVEN_STATUS_NULL_ARGUMENT);
  EXPECT_EQ(fake.Calls(HidCall::kList), 0);
}

// Nothing of a list is kept: each look sees the devices present then.
TEST_F(HidDiscovery, EveryLookListsTheDevicesAfresh) {
  Tr750Reader reader;
  EXPECT_EQ(fake.Calls(HidCall::kList), 0);  // constructing lists nothing
  EXPECT_EQ(StatusOf(reader), Presence::kAbsent);
  FakeHidPlatform::Device& device = AddReader();
  EXPECT_EQ(StatusOf(reader), Presence::kPresent);
  device.info.productId = usb::kQbxProductId;  // another device took its path
  EXPECT_EQ(StatusOf(reader), Presence::kAbsent);
  EXPECT_EQ(reader.Open("TR750"), 0u);
  device.info.productId = usb::kTr750ProductId;
  ASSERT_NE(reader.Open("TR750"), 0u);
  EXPECT_EQ(fake.Calls(HidCall::kList), 5);
  EXPECT_TRUE(reader.Close());
}

// A list that cannot be made: presence undetermined and Open 0, no device
// opened; the next look, once the list can be made, finds the reader.
class HidListFailure : public testing::HidFixture, public ::testing::WithParamInterface<Status> {};

TEST_P(HidListFailure, MakesTheStatusUndeterminedAndOpenFailUntilItHeals) {
  fake.AddDevice(kKeyboardVendorId, kKeyboardProductId);
  FakeHidPlatform::Device& device = AddReader();
  fake.Fail(HidCall::kList, GetParam());
  Tr750Reader reader;
  EXPECT_EQ(reader.QueryStatus("TR750"), Presence::kUndetermined);
  EXPECT_EQ(reader.Open("TR750"), 0u);
  EXPECT_EQ(reader.GetHandle(), 0u);
  EXPECT_EQ(fake.Calls(HidCall::kOpen), 0);
  EXPECT_EQ(fake.FailedCalls(), 2);

  fake.Heal(HidCall::kList);
  EXPECT_EQ(reader.QueryStatus("TR750"), Presence::kPresent);
  ASSERT_NE(reader.Open("TR750"), 0u);
  EXPECT_TRUE(device.open);
  EXPECT_TRUE(reader.Close());
}

INSTANTIATE_TEST_SUITE_P(Statuses, HidListFailure,
                         ::testing::Values(Status::kNotFound, Status::kMissingEntry,
                                           Status::kNoMemory, Status::kFailed),
                         NameOfStatus);

// An open that fails leaves no device open and the line free: another
// reader of the process opens the device once the fault is gone.
class HidOpenFailure : public testing::HidFixture, public ::testing::WithParamInterface<Status> {};

TEST_P(HidOpenFailure, LeavesNothingOpenAndTheDeviceFree) {
  FakeHidPlatform::Device& device = AddReader();
  fake.Fail(HidCall::kOpen, GetParam());
  Tr750Reader reader;
  EXPECT_EQ(reader.Open("TR750"), 0u);
  EXPECT_EQ(reader.GetHandle(), 0u);
  EXPECT_EQ(fake.OpenDevices(), 0u);
  EXPECT_FALSE(device.open);

  fake.Heal(HidCall::kOpen);
  Tr750Reader another;
  ASSERT_NE(another.Open("TR750"), 0u);
  EXPECT_TRUE(another.Close());
  // And the one that failed opens too.
  ASSERT_NE(reader.Open("TR750"), 0u);
  EXPECT_TRUE(reader.Close());
}

INSTANTIATE_TEST_SUITE_P(Statuses, HidOpenFailure,
                         ::testing::Values(Status::kBusy, Status::kNotFound, Status::kAccessDenied,
                                           Status::kFailed),
                         NameOfStatus);

// A reader tied to a place on the USB (as the PC/SC driver makes one for a
// device pcscd found) takes the device at that place alone, and only while it
// has the model's IDs; devices of the model elsewhere are never its own.
struct TiedCase {
  const char* what;
  UsbInterfaceLocation tiedTo;
  std::uint16_t productIdThere;  // of the device at 1/7 interface 0
  bool takesIt;
};
void PrintTo(const TiedCase& c, std::ostream* os) {
  *os << c.what;
}

class HidTiedReader : public testing::HidFixture, public ::testing::WithParamInterface<TiedCase> {};

TEST_P(HidTiedReader, TakesOnlyTheDeviceAtItsPlaceWhileItHasTheModelsIds) {
  const TiedCase& c = GetParam();
  // Devices of the model before and after it in the list, one without a place.
  AddReader().info.usb = UsbInterfaceLocation{1, 5, 0};
  AddReader();
  FakeHidPlatform::Device& there = AddReader(c.productIdThere);
  there.info.usb = UsbInterfaceLocation{1, 7, 0};
  AddReader().info.usb = UsbInterfaceLocation{2, 7, 0};

  Tr750Reader reader;
  reader.TieToUsbInterface(c.tiedTo);
  EXPECT_EQ(reader.QueryStatus("TR750"), c.takesIt ? Presence::kPresent : Presence::kAbsent);
  const ReaderHandle handle = reader.Open("TR750");
  ASSERT_EQ(handle != 0, c.takesIt);
  if (handle != 0) {
    EXPECT_EQ(fake.DeviceFor(handle), &there);
    EXPECT_TRUE(reader.Close());
  }
  EXPECT_EQ(fake.Calls(HidCall::kOpen), c.takesIt ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Places, HidTiedReader,
    ::testing::Values(TiedCase{"its_place", {1, 7, 0}, usb::kTr750ProductId, true},
                      TiedCase{"another_model_at_its_place", {1, 7, 0}, usb::kQbxProductId, false},
                      TiedCase{"another_product_at_its_place", {1, 7, 0}, 0xEE02, false},
                      TiedCase{"another_interface", {1, 7, 1}, usb::kTr750ProductId, false},
                      TiedCase{"another_address", {1, 8, 0}, usb::kTr750ProductId, false},
                      TiedCase{"another_bus", {3, 7, 0}, usb::kTr750ProductId, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(HidDiscovery, ATiedReaderIsAbsentWhileItsDeviceHasOtherIdsAndPresentOnceBack) {
  FakeHidPlatform::Device& device = AddReader();
  device.info.usb = UsbInterfaceLocation{1, 7, 0};
  Tr750Reader reader;
  reader.TieToUsbInterface({1, 7, 0});
  EXPECT_EQ(StatusOf(reader), Presence::kPresent);
  device.info.vendorId = kKeyboardVendorId;  // something else took the address
  EXPECT_EQ(StatusOf(reader), Presence::kAbsent);
  EXPECT_EQ(reader.Open("TR750"), 0u);
  device.info.vendorId = usb::kReaderVendorId;
  EXPECT_EQ(StatusOf(reader), Presence::kPresent);
  ASSERT_NE(reader.Open("TR750"), 0u);
  EXPECT_TRUE(reader.Close());
}

TEST_F(HidDiscovery, OpenReadsTheReportLengths) {
  AddReader(usb::kTr750ProductId, {9, 65});
  Tr750Reader reader;
  ASSERT_NE(reader.Open("TR750"), 0u);
  EXPECT_EQ(reader.ReportLengths().input, 9);
  EXPECT_EQ(reader.ReportLengths().output, 65);
  EXPECT_TRUE(reader.Close());
}

TEST_F(HidDiscovery, AFailedCloseKeepsTheHandleAndMayBeRepeated) {
  FakeHidPlatform::Device& device = AddReader();
  Tr750Reader reader;
  const ReaderHandle handle = reader.Open("TR750");
  ASSERT_NE(handle, 0u);
  fake.Fail(HidCall::kClose);
  EXPECT_FALSE(reader.Close());
  EXPECT_EQ(reader.GetHandle(), handle);
  EXPECT_TRUE(device.open);
  fake.Heal(HidCall::kClose);
  EXPECT_TRUE(reader.Close());
  EXPECT_EQ(reader.GetHandle(), handle);  // closing never clears it
  EXPECT_FALSE(device.open);
}

TEST_F(HidDiscovery, AReaderThatNeverOpenedClosesNothing) {
  Tr750Reader reader;
  EXPECT_FALSE(reader.Close());
  EXPECT_EQ(fake.Calls(HidCall::kClose), 0);
}

}  // namespace
}  // namespace talven
