// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Binding, device search, Open, Close and QueryStatus of the HID readers,
// against simulated devices behind the fake HID platform.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "api/reader_manager.h"
#include "factory/create_reader.h"
#include "reader/reader_models.h"
#include "talvenreader.h"
#include "tests/support/hid_test_fixture.h"
#include "transport/hid_models.h"

namespace talven {
namespace {

using platform::Status;
using testing::FakeHidPlatform;
using testing::HidCall;

class HidDiscovery : public testing::HidFixture {
 protected:
  Presence StatusOf(HidReader& reader) { return reader.QueryStatus("TR750"); }
};

TEST_F(HidDiscovery, EachModelFindsAndOpensItsOwnDevice) {
  fake.AddDevice(FakeHidPlatform::InterfacePath(0x046D, 0xC31C));  // someone's keyboard
  for (const models::HidModel& model : models::kHidModels) AddReader(model.productId);

  for (const models::HidModel& model : models::kHidModels) {
    const std::string name(model.prefix);
    SCOPED_TRACE(name);
    const std::unique_ptr<Reader> reader = CreateReader(name.c_str());
    EXPECT_EQ(reader->QueryStatus(name.c_str()), Presence::kPresent);
    const ReaderHandle handle = reader->Open(name.c_str());
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(reader->GetHandle(), handle);
    const FakeHidPlatform::Device* device = fake.DeviceFor(handle);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->path, FakeHidPlatform::InterfacePath(usb::kReaderVendorId, model.productId));
    EXPECT_TRUE(reader->Close());
  }
  EXPECT_EQ(fake.OpenDevices(), 0u);
}

// Which device paths a TR750 (vendor 2b7c, product ee01) takes for its own.
struct PathCase {
  const char* what;
  std::string path;
  Presence status;
};
void PrintTo(const PathCase& c, std::ostream* os) {
  *os << c.what;
}

class HidPathMatch : public testing::HidFixture, public ::testing::WithParamInterface<PathCase> {};

TEST_P(HidPathMatch, ThePatternMatchesByteForByteAnywhere) {
  fake.AddDevice(GetParam().path);
  Tr750Reader reader;
  EXPECT_EQ(reader.QueryStatus("TR750"), GetParam().status);
  const ReaderHandle handle = reader.Open("TR750");
  EXPECT_EQ(handle != 0, GetParam().status == Presence::kPresent);
  if (handle != 0) {
    // The whole path reaches the system, however long.
    EXPECT_EQ(fake.DeviceFor(handle)->path, GetParam().path);
    EXPECT_TRUE(reader.Close());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, HidPathMatch,
    ::testing::Values(
        PathCase{"windows_path", FakeHidPlatform::InterfacePath(0x2B7C, 0xEE01),
                 Presence::kPresent},
        PathCase{"pattern_alone", "vid_2b7c&pid_ee01", Presence::kPresent},
        PathCase{"pattern_at_the_start", "vid_2b7c&pid_ee01#rest", Presence::kPresent},
        PathCase{"pattern_at_the_end", "/dev/hidraw7#vid_2b7c&pid_ee01", Presence::kPresent},
        PathCase{"pattern_inside_other_text", "xxvid_2b7c&pid_ee01xx", Presence::kPresent},
        PathCase{"path_far_longer_than_999", std::string(5000, 'p') + "vid_2b7c&pid_ee01",
                 Presence::kPresent},
        PathCase{"upper_case_markers", "\\\\?\\HID#VID_2B7C&PID_EE01#1", Presence::kAbsent},
        PathCase{"upper_case_digits", "\\\\?\\hid#vid_2B7C&pid_EE01#1", Presence::kAbsent},
        PathCase{"other_product_of_the_vendor", "\\\\?\\hid#vid_2b7c&pid_ee02#1",
                 Presence::kAbsent},
        PathCase{"other_vendor", "\\\\?\\hid#vid_2b7d&pid_ee01#1", Presence::kAbsent},
        PathCase{"pattern_cut_short", "\\\\?\\hid#vid_2b7c&pid_ee0", Presence::kAbsent},
        PathCase{"pattern_split", "vid_2b7c#&pid_ee01", Presence::kAbsent}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(HidDiscovery, NoDeviceAtAllIsAbsent) {
  Tr750Reader reader;
  EXPECT_EQ(StatusOf(reader), Presence::kAbsent);
  EXPECT_EQ(reader.Open("TR750"), 0u);
  EXPECT_EQ(fake.Calls(HidCall::kOpenDevice), 0);
}

TEST_F(HidDiscovery, TheFirstOfTwoReadersOfOneModelIsTheOnlyOneReached) {
  FakeHidPlatform::Device& first = AddReader(usb::kTr750ProductId, {8, 8}, 1);
  FakeHidPlatform::Device& second = AddReader(usb::kTr750ProductId, {8, 8}, 2);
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
  EXPECT_EQ(fake.Calls(HidCall::kOpenDevice), 1);
  // And a device that is open is still present.
  EXPECT_EQ(StatusOf(another), Presence::kPresent);
  EXPECT_TRUE(reader.Close());
}

TEST_F(HidDiscovery, ANullStatusPointerSearchesNothing) {
  AddReader();
  ReaderManager manager;
  EXPECT_EQ(manager.QueryReaderStatus("TR750", nullptr), TALVEN_STATUS_NULL_ARGUMENT);
  EXPECT_EQ(fake.Calls(HidCall::kBind), 0);
  EXPECT_EQ(fake.Calls(HidCall::kOpenList), 0);
}

TEST_F(HidDiscovery, TheBindingIsMadeOnceKeptAndReleasedWithTheReader) {
  AddReader();
  {
    Tr750Reader reader;
    EXPECT_EQ(fake.Calls(HidCall::kBind), 0);  // constructing binds nothing
    EXPECT_EQ(StatusOf(reader), Presence::kPresent);
    EXPECT_EQ(StatusOf(reader), Presence::kPresent);
    ASSERT_NE(reader.Open("TR750"), 0u);
    EXPECT_EQ(fake.Calls(HidCall::kBind), 1);
    EXPECT_EQ(fake.LiveBindings(), 1u);

    // Each object binds for itself.
    Tr750Reader another;
    EXPECT_EQ(StatusOf(another), Presence::kPresent);
    EXPECT_EQ(fake.LiveBindings(), 2u);
    EXPECT_TRUE(reader.Close());
  }
  EXPECT_EQ(fake.LiveBindings(), 0u);
}

TEST_F(HidDiscovery, AFailedBindingLeavesNothingBoundAndIsRetried) {
  AddReader();
  Tr750Reader reader;
  fake.Fail(HidCall::kBind, Status::kNotFound);
  EXPECT_EQ(reader.BindHidLibrary(), HidReader::Binding::kLibraryDoesNotLoad);
  fake.Fail(HidCall::kBind, Status::kMissingEntry);
  EXPECT_EQ(reader.BindHidLibrary(), HidReader::Binding::kEntryPointMissing);
  EXPECT_EQ(StatusOf(reader), Presence::kUndetermined);
  EXPECT_EQ(reader.Open("TR750"), 0u);
  EXPECT_EQ(fake.LiveBindings(), 0u);
  EXPECT_EQ(fake.Calls(HidCall::kOpenList), 0);

  fake.Heal(HidCall::kBind);
  EXPECT_EQ(StatusOf(reader), Presence::kPresent);
  EXPECT_EQ(fake.Calls(HidCall::kBind), 5);
  EXPECT_EQ(fake.LiveBindings(), 1u);
}

// A search that cannot be made: presence undetermined and Open 0, and nothing is left
// open behind it.
struct SearchFailure {
  const char* what;
  HidCall call;
  Status status;
  int after;
};
void PrintTo(const SearchFailure& c, std::ostream* os) {
  *os << c.what;
}

class HidSearchFailure : public testing::HidFixture,
                         public ::testing::WithParamInterface<SearchFailure> {};

TEST_P(HidSearchFailure, MakesTheStatusUndeterminedAndOpenFail) {
  fake.AddDevice("\\\\?\\hid#vid_046d&pid_c31c#1");
  AddReader();
  fake.Fail(GetParam().call, GetParam().status, GetParam().after);
  {
    Tr750Reader reader;
    EXPECT_EQ(reader.QueryStatus("TR750"), Presence::kUndetermined);
    EXPECT_EQ(reader.Open("TR750"), 0u);
    EXPECT_EQ(reader.GetHandle(), 0u);
    EXPECT_EQ(fake.Calls(HidCall::kOpenDevice), 0);
  }
  EXPECT_EQ(fake.LiveBindings(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, HidSearchFailure,
    ::testing::Values(
        SearchFailure{"library_does_not_load", HidCall::kBind, Status::kNotFound, 0},
        SearchFailure{"entry_point_missing", HidCall::kBind, Status::kMissingEntry, 0},
        SearchFailure{"no_device_list", HidCall::kOpenList, Status::kFailed, 0},
        SearchFailure{"no_memory_for_a_path", HidCall::kGetPath, Status::kNoMemory, 0},
        SearchFailure{"second_path_unreadable", HidCall::kGetPath, Status::kFailed, 1}),
    [](const auto& info) { return std::string(info.param.what); });

// Open fails at each step after the search; no device stays open and no
// preparsed data stays held.
struct OpenFailure {
  const char* what;
  HidCall call;
  int freesExpected;
};
void PrintTo(const OpenFailure& c, std::ostream* os) {
  *os << c.what;
}

class HidOpenFailure : public testing::HidFixture,
                       public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(HidOpenFailure, ClosesWhatItOpened) {
  FakeHidPlatform::Device& device = AddReader();
  fake.Fail(GetParam().call);
  Tr750Reader reader;
  EXPECT_EQ(reader.Open("TR750"), 0u);
  EXPECT_EQ(reader.GetHandle(), 0u);
  EXPECT_EQ(fake.OpenDevices(), 0u);
  EXPECT_FALSE(device.open);
  EXPECT_EQ(fake.Calls(HidCall::kFree), GetParam().freesExpected);

  // The device can be opened once the fault is gone.
  fake.Heal(GetParam().call);
  EXPECT_NE(reader.Open("TR750"), 0u);
  EXPECT_TRUE(reader.Close());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, HidOpenFailure,
    ::testing::Values(OpenFailure{"device_does_not_open", HidCall::kOpenDevice, 0},
                      OpenFailure{"no_preparsed_data", HidCall::kPreparsed, 0},
                      OpenFailure{"capabilities_unreadable", HidCall::kCaps, 1},
                      OpenFailure{"preparsed_data_not_freed", HidCall::kFree, 1}),
    [](const auto& info) { return std::string(info.param.what); });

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
