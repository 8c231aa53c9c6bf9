// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Reader frames carried in HID reports: how frames are cut into output
// reports, and how responses are gathered from input reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <ostream>
#include <string>

#include "tests/support/hid_test_fixture.h"
#include "transport/hid_models.h"

namespace talven {
namespace {

using platform::Status;
using testing::FakeHidPlatform;
using testing::HidCall;
using Bytes = std::vector<std::uint8_t>;

// Fill value for read buffers, so a test can see which bytes ReadRaw wrote and which it left
// alone.
constexpr std::uint8_t kGuard = 0xEE;

// Returns n bytes counting up from first, so Sequence(3, 8) is 08 09 0A; the uint8_t count wraps,
// so Sequence(258) ends 00 01 02.
Bytes Sequence(std::size_t n, std::uint8_t first = 1) {
  Bytes bytes(n);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// Gives each test a Tr750Reader opened on a device of the fixture's fake platform, and closes it
// again.
class HidFraming : public testing::HidFixture {
 protected:
  // Opens a TR750 on a device with these report lengths.
  FakeHidPlatform::Device& OpenOn(platform::HidReportLengths lengths) {
    // The first length is the input report length and the second the output length, as
    // HidResponse's OpenOn({c.inputLength, 8}) shows; a zero handle from Open means it failed.
    FakeHidPlatform::Device& device = AddReader(usb::kTr750ProductId, lengths);
    EXPECT_NE(reader.Open("TR750"), 0u);
    return device;
  }
  // Close runs only for a reader that still holds a handle, so tests whose open failed do not fail
  // here, and it runs before the base fixture's own TearDown.
  void TearDown() override {
    if (reader.GetHandle() != 0) {
      EXPECT_TRUE(reader.Close());
    }
    HidFixture::TearDown();
  }
  Tr750Reader reader;
};

// ---- Output ---------------------------------------------------------------

struct WriteCase {
  // Length of the Sequence frame handed to WriteRaw.
  std::size_t frameLength;
  std::vector<Bytes> reports;  // as the device must receive them
};

// Joins the parts in order, e.g. Report({{0x00}, Sequence(2), Bytes(1)}) is 00 02 bytes long: 00
// 01 02 00.
Bytes Report(std::initializer_list<Bytes> parts) {
  Bytes report;
  for (const Bytes& part : parts) report.insert(report.end(), part.begin(), part.end());
  return report;
}

TEST_F(HidFraming, FramesAreCutIntoZeroFilledReportsBehindReportIdZero) {
  // With 8-byte output reports each report is report ID 0 and 7 payload bytes: 5 bytes get two
  // zeros of fill, 8 bytes take 7 and then 1 with six zeros, and 14 bytes fill two reports
  // exactly.
  std::vector<WriteCase> cases = {
      {5, {Report({{0x00}, Sequence(5), Bytes(2)})}},
      {8, {Report({{0x00}, Sequence(7)}), Report({{0x00}, Sequence(1, 8), Bytes(6)})}},
      {14, {Report({{0x00}, Sequence(7)}), Report({{0x00}, Sequence(7, 8)})}},
  };
  // The longest command frame: 36 full reports, then 6 bytes and one zero.
  WriteCase longest{258, {}};
  const Bytes longFrame = Sequence(258);
  // 252 is 36 times 7, so this builds the 36 full reports; the last one carries bytes 252 to 257
  // and one zero, 37 in all.
  for (std::size_t at = 0; at < 252; at += 7) {
    longest.reports.push_back(
        Report({{0x00}, Bytes(longFrame.begin() + at, longFrame.begin() + at + 7)}));
  }
  longest.reports.push_back(Report({{0x00}, Bytes(longFrame.begin() + 252, longFrame.end()), {0}}));
  cases.push_back(longest);

  FakeHidPlatform::Device& device = OpenOn({8, 8});
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.frameLength);
    // Cleared per case so each comparison sees only that frame's reports.
    device.outputReports.clear();
    EXPECT_TRUE(reader.WriteRaw(Sequence(c.frameLength)));
    EXPECT_EQ(device.outputReports, c.reports);
  }
  EXPECT_EQ(cases.back().reports.size(), 37u);
}

// An output report of length P carries P - 1 frame bytes behind the ID byte, so a frame of exactly
// that length fills one report with no zero fill; 2 gives a one-byte frame.
TEST_F(HidFraming, AFrameShorterThanAChunkTakesOneReportOfAnyLength) {
  for (const std::uint16_t length : {2, 3, 9, 64, 65}) {
    SCOPED_TRACE(length);
    // Each length needs a device with its own report lengths, so each pass puts a fresh fake
    // platform in force for that pass only.
    FakeHidPlatform fresh;
    platform::ScopedPlatformOverride inForce(fresh);
    FakeHidPlatform::Device& device =
        fresh.AddDevice(usb::kReaderVendorId, usb::kTr750ProductId, {8, length});
    Tr750Reader tr750;
    ASSERT_NE(tr750.Open("TR750"), 0u);
    const Bytes frame = Sequence(length - 1u);
    EXPECT_TRUE(tr750.WriteRaw(frame));
    ASSERT_EQ(device.outputReports.size(), 1u);
    EXPECT_EQ(device.outputReports[0], Report({{0x00}, frame}));
    EXPECT_TRUE(tr750.Close());
  }
}

// WriteReport takes at most one report's payload: 8 bytes fail on 8-byte reports, 7 go out, and
// only that one report reaches the device.
TEST_F(HidFraming, NothingIsSentForAnEmptyFrameOrReportsWithoutRoom) {
  FakeHidPlatform::Device& device = OpenOn({8, 8});
  EXPECT_FALSE(reader.WriteRaw({}));
  EXPECT_FALSE(reader.WriteReport({}));
  EXPECT_FALSE(reader.WriteReport(Sequence(8)));  // more than one report carries
  EXPECT_TRUE(reader.WriteReport(Sequence(7)));
  EXPECT_EQ(device.outputReports.size(), 1u);

  // Output lengths 0 and 1 leave no byte after the report ID, so the frame is refused before any
  // write call.
  for (const std::uint16_t length : {0, 1}) {
    FakeHidPlatform fresh;
    platform::ScopedPlatformOverride inForce(fresh);
    // Another device than the fixture's, which its reader holds.
    fresh.AddDevice(usb::kReaderVendorId, usb::kTr750ProductId, {8, length}, "another-device");
    Tr750Reader tr750;
    ASSERT_NE(tr750.Open("TR750"), 0u);
    EXPECT_FALSE(tr750.WriteRaw(Sequence(5))) << length;
    EXPECT_EQ(fresh.Calls(HidCall::kWrite), 0);
    EXPECT_TRUE(tr750.Close());
  }
}

TEST_F(HidFraming, AFailedReportWriteStopsTheFrame) {
  FakeHidPlatform::Device& device = OpenOn({8, 8});
  // As the counts below show, the first report write goes through and the second fails with a
  // hang-up.
  fake.Fail(HidCall::kWrite, Status::kHangUp, 1);
  // 20 bytes cut into 7, 7 and 6, but the third report is never tried after the second fails.
  EXPECT_FALSE(reader.WriteRaw(Sequence(20)));  // three reports' worth
  EXPECT_EQ(fake.Calls(HidCall::kWrite), 2);
  EXPECT_EQ(device.outputReports, (std::vector<Bytes>{Report({{0x00}, Sequence(7)})}));
}

// ---- Input ----------------------------------------------------------------

// A response frame: L, then L data bytes.
Bytes ResponseFrame(std::size_t dataLength) {
  // Data bytes count up from 0x40, so ResponseFrame(2) is 02 40 41.
  Bytes frame = Sequence(dataLength, 0x40);
  frame.insert(frame.begin(), static_cast<std::uint8_t>(dataLength));
  return frame;
}

struct ReadCase {
  std::uint16_t inputLength;
  std::size_t dataLength;
  // 1 + floor(L / P) for a payload of P bytes per report, e.g. L 14 on 8-byte reports: 6 ride with
  // L, then 7 and 1, 3 reports.
  int reports;  // the device sends, and ReadRaw must take, exactly these
};
// Lets gtest name the case by its lengths in failure output.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << "input " << c.inputLength << ", L " << c.dataLength;
}

class HidResponse : public HidFraming, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(HidResponse, IsGatheredFromExactlyItsReports) {
  const ReadCase& c = GetParam();
  FakeHidPlatform::Device& device = OpenOn({c.inputLength, 8});
  device.carrier.QueueResponseFrame(ResponseFrame(c.dataLength));
  // Checks the fake cut the frame into the expected count before the reader takes any.
  ASSERT_EQ(device.carrier.InputReportsWaiting(), static_cast<std::size_t>(c.reports));

  // 512 bytes is more than any L of up to 255, so capacity never limits these cases.
  std::array<std::uint8_t, 512> buffer;
  buffer.fill(kGuard);
  // A value no case expects, so a ReadRaw that left it unset would show.
  std::uint32_t delivered = 777;
  EXPECT_TRUE(reader.ReadRaw(buffer, delivered));
  EXPECT_EQ(delivered, c.dataLength);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.dataLength), Sequence(c.dataLength, 0x40));
  // Fill beyond the data is not delivered.
  EXPECT_TRUE(std::all_of(buffer.begin() + c.dataLength, buffer.end(),
                          [](std::uint8_t b) { return b == kGuard; }));
  // One read call per report: ReadRaw stops at the frame's end and takes nothing behind it, so
  // none is left waiting.
  EXPECT_EQ(fake.Calls(HidCall::kRead), c.reports);
  EXPECT_EQ(device.carrier.InputReportsWaiting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, HidResponse,
                         ::testing::Values(
                             // 8-byte reports: the first carries L and 6 data bytes, the rest 7.
                             ReadCase{8, 0, 1}, ReadCase{8, 2, 1}, ReadCase{8, 6, 1},
                             ReadCase{8, 7, 2}, ReadCase{8, 13, 2}, ReadCase{8, 14, 3},
                             ReadCase{8, 255, 37},
                             // Other report lengths take floor(L / P) further reports of P bytes.
                             ReadCase{2, 0, 1}, ReadCase{2, 3, 4}, ReadCase{5, 4, 2},
                             ReadCase{5, 255, 64}, ReadCase{9, 7, 1}, ReadCase{9, 8, 2},
                             ReadCase{65, 64, 2}, ReadCase{65, 255, 4}),
                         [](const auto& info) {
                           // Test names such as input8_L255.
                           return "input" + std::to_string(info.param.inputLength) + "_L" +
                                  std::to_string(info.param.dataLength);
                         });

// With capacity 19 and L 20, ReadRaw fails once the first report has given L, leaves delivered
// unchanged and leaves the other two reports waiting; a TR750P reader given exactly 20 bytes of
// room reads the whole frame.
TEST_F(HidFraming, ACapacityBelowLFailsAfterTheFirstReportOnly) {
  FakeHidPlatform::Device& device = OpenOn({8, 8});
  device.carrier.QueueResponseFrame(ResponseFrame(20));  // 3 reports
  Bytes buffer(19, kGuard);
  std::uint32_t delivered = 777;
  EXPECT_FALSE(reader.ReadRaw(buffer, delivered));
  EXPECT_EQ(delivered, 777u);
  EXPECT_EQ(device.carrier.InputReportsWaiting(), 2u);

  FakeHidPlatform::Device& other = AddReader(usb::kTr750pProductId);
  Tr750pReader tr750p;
  ASSERT_NE(tr750p.Open("TR750P"), 0u);
  other.carrier.QueueResponseFrame(ResponseFrame(20));
  buffer.assign(20, kGuard);
  EXPECT_TRUE(tr750p.ReadRaw(buffer, delivered));
  EXPECT_EQ(delivered, 20u);
  EXPECT_EQ(buffer, Sequence(20, 0x40));
  EXPECT_TRUE(tr750p.Close());
}

TEST_F(HidFraming, TheReportIdByteIsNeverData) {
  FakeHidPlatform::Device& device = OpenOn({8, 8});
  // The first byte of each report is dropped whatever its value; 9 data bytes span two 8-byte
  // reports, 6 and then 3.
  for (const std::uint8_t id : {0x00, 0x01, 0x7F, 0xA5, 0xFF}) {
    device.carrier.SetInputReportId(id);
    device.carrier.QueueResponseFrame(ResponseFrame(9));
    Bytes buffer(32, kGuard);
    std::uint32_t delivered = 0;
    EXPECT_TRUE(reader.ReadRaw(buffer, delivered));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + delivered), Sequence(9, 0x40)) << int{id};
  }
}

TEST_F(HidFraming, AMissingReportFailsTheReadAfterTheTimeout) {
  FakeHidPlatform::Device& device = OpenOn({8, 8});
  Bytes buffer(64, kGuard);
  std::uint32_t delivered = 777;
  // Nothing comes at all.
  EXPECT_FALSE(reader.ReadRaw(buffer, delivered));
  EXPECT_EQ(fake.ReadTimeouts(), (std::vector<std::uint32_t>{HidReader::kReportReadTimeoutMs}));
  EXPECT_EQ(HidReader::kReportReadTimeoutMs, 5000u);

  // The second of three reports does not come.
  device.carrier.QueueResponseFrame(ResponseFrame(20));
  // The first report of the three arrives and the next read times out, so the read fails with
  // delivered still 777.
  fake.Fail(HidCall::kRead, Status::kTimedOut, 1);
  EXPECT_FALSE(reader.ReadRaw(buffer, delivered));
  EXPECT_EQ(delivered, 777u);
}

// ReadReport needs room for one whole report's payload, the input length less the ID byte, 7 here:
// 6 bytes fail before any read, and 7 receive the payload starting with L, which is 3.
TEST_F(HidFraming, ReadReportNeedsRoomForAWholePayload) {
  FakeHidPlatform::Device& device = OpenOn({8, 8});
  device.carrier.QueueResponseFrame(ResponseFrame(3));
  std::array<std::uint8_t, 6> small{};
  std::uint32_t count = 0;
  EXPECT_FALSE(reader.ReadReport(small, count));
  EXPECT_EQ(fake.Calls(HidCall::kRead), 0);
  std::array<std::uint8_t, 7> payload{};
  EXPECT_TRUE(reader.ReadReport(payload, count));
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(payload[0], 3);
}

// An input length of 1 is only the report ID byte, so ReadRaw fails without a read call.
TEST_F(HidFraming, ADeviceWithoutInputPayloadReadsNothing) {
  OpenOn({1, 8});
  Bytes buffer(16);
  std::uint32_t delivered = 0;
  EXPECT_FALSE(reader.ReadRaw(buffer, delivered));
  EXPECT_EQ(fake.Calls(HidCall::kRead), 0);
}

}  // namespace
}  // namespace talven
