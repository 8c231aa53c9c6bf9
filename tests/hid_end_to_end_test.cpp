// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// HID readers through the exported functions, against simulated devices
// behind the fake HID platform.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "reader/reader_models.h"
#include "sim/simulated_card_reader.h"
#include "talvenreader.h"
#include "tests/support/hid_test_fixture.h"
#include "transport/hid_reader.h"

namespace talven {
namespace {

using platform::Status;
using testing::FakeHidPlatform;
using testing::HidCall;
using Bytes = std::vector<std::uint8_t>;

class HidThroughExports : public testing::HidFixture {
 protected:
  ReaderHandle OpenReader(const char* name) {
    const ReaderHandle handle = CT_open(name);
    if (handle != 0) opened_.push_back(handle);
    return handle;
  }
  void TearDown() override {
    // Nothing may stay registered behind a platform that is about to go.
    fake.Heal(HidCall::kClose);
    for (const ReaderHandle handle : opened_) CT_close(handle);
    EXPECT_EQ(fake.OpenDevices(), 0u);
    HidFixture::TearDown();
  }

  struct Answer {
    std::uint32_t status;
    Bytes data;
  };
  Answer Send(ReaderHandle handle, const Bytes& apdu, std::uint8_t capacity = 255) {
    std::array<std::uint8_t, 256> response{};
    std::uint8_t length = capacity;
    const std::uint32_t status = ICC_tsi_api(handle, static_cast<std::uint32_t>(apdu.size()),
                                             apdu.data(), &length, response.data());
    return {status, Bytes(response.begin(), response.begin() + length)};
  }

  std::vector<ReaderHandle> opened_;
};

TEST_F(HidThroughExports, EveryModelIsPresentOnlyWithItsDevice) {
  for (const models::HidModel& model : models::kHidModels) {
    const std::string name(model.prefix);
    std::int32_t status = 0;
    EXPECT_EQ(GetReaderStatus(name.c_str(), &status), 0);
    EXPECT_EQ(status, 200) << name;
    EXPECT_EQ(OpenReader(name.c_str()), 0u) << name;
  }
  for (const models::HidModel& model : models::kHidModels) AddReader(model.productId);
  for (const models::HidModel& model : models::kHidModels) {
    const std::string name(model.prefix);
    std::int32_t status = 0;
    EXPECT_EQ(GetReaderStatus(name.c_str(), &status), 0);
    EXPECT_EQ(status, 100) << name;
    const ReaderHandle handle = OpenReader(name.c_str());
    ASSERT_NE(handle, 0u) << name;
    EXPECT_EQ(CT_reset(handle), 0x9000u) << name;
    EXPECT_EQ(CT_close(handle), 0) << name;
  }
  // GetReaderStatus's short-lived reader leaves nothing open.
  EXPECT_EQ(fake.OpenDevices(), 0u);
  // And HID services that cannot list the devices make the status undetermined.
  fake.Fail(HidCall::kList, Status::kMissingEntry);
  std::int32_t status = 0;
  EXPECT_EQ(GetReaderStatus("QBX", &status), 0);
  EXPECT_EQ(status, 500);
}

TEST_F(HidThroughExports, CardSessionWithGetResponse) {
  FakeHidPlatform::Device& device = AddReader();
  const ReaderHandle handle = OpenReader("TR750");
  ASSERT_NE(handle, 0u);

  std::array<std::uint8_t, 64> atr{};
  std::uint8_t atrLength = atr.size();
  EXPECT_EQ(ICC_reset(handle, &atrLength, atr.data()), 0x9000u);
  EXPECT_EQ(Bytes(atr.begin(), atr.begin() + atrLength), device.reader.Options().atr);

  // SELECT by name is answered 61 xx; the FCI comes with GET RESPONSE.
  const Answer selected =
      Send(handle, {0x00, 0xA4, 0x04, 0x00, 0x07, 0xA0, 0x00, 0x00, 0x07, 0x77, 0x54, 0x52});
  EXPECT_EQ(selected.status, 0x9000u);
  ASSERT_FALSE(selected.data.empty());
  EXPECT_EQ(selected.data[0], 0x6F);
  const Bytes& lastFrame = device.reader.Frames().back();
  EXPECT_EQ(Bytes(lastFrame.begin(), lastFrame.begin() + 7),
            (Bytes{0x02, 0x00, 0x05, 0x00, 0xC0, 0x00, 0x00}));
  EXPECT_EQ(lastFrame[7], selected.data.size());

  // The longest answer, 253 data bytes: L = 255 in 37 reports.
  EXPECT_EQ(Send(handle, {0x00, 0xA4, 0x00, 0x00, 0x02, 0x2F, 0x00}).status, 0x9000u);
  const Answer read = Send(handle, {0x00, 0xB0, 0x00, 0x00, 0xFD});
  EXPECT_EQ(read.status, 0x9000u);
  const Bytes contents = sim::SimulatedFileContents(0x2F00);
  EXPECT_EQ(read.data, Bytes(contents.begin(), contents.begin() + 253));

  // A chain of bare 61 xx answers to GET RESPONSE.
  const Answer chained = Send(handle, {0x80, 0xE2, 0x00, 0x02, 0x20});
  EXPECT_EQ(chained.status, 0x9000u);
  EXPECT_EQ(chained.data.size(), 0x20u);

  // Every report went out whole, behind report ID 0.
  for (const Bytes& report : device.outputReports) {
    EXPECT_EQ(report.size(), 8u);
    EXPECT_EQ(report[0], 0x00);
  }
  EXPECT_EQ(CT_close(handle), 0);
}

struct PauseCase {
  const char* what;
  Bytes apdu;
  bool pauses;
};
void PrintTo(const PauseCase& c, std::ostream* os) {
  *os << c.what;
}

class HidPause : public HidThroughExports, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(HidPause, TheReaderGetsFiftyMillisecondsAfterAPauseHead) {
  AddReader();
  const ReaderHandle handle = OpenReader("TR750");
  ASSERT_NE(handle, 0u);
  Send(handle, GetParam().apdu);
  // The sleep, if any, lies between the last report written and the first read.
  std::vector<std::string> expected;
  const std::size_t reports = (GetParam().apdu.size() + 3 + 6) / 7;
  expected.insert(expected.end(), reports, "write");
  if (GetParam().pauses) expected.push_back("sleep 50");
  expected.push_back("read");
  std::vector<std::string> events = fake.Events();
  events.resize(std::min(events.size(), expected.size()));
  EXPECT_EQ(events, expected);
  EXPECT_EQ(fake.Sleeps().size(), GetParam().pauses ? 1u : 0u);
  EXPECT_EQ(CT_close(handle), 0);
}

Bytes WithData(Bytes head, std::size_t n) {
  head.resize(head.size() + n, 0x11);
  return head;
}

INSTANTIATE_TEST_SUITE_P(
    Heads, HidPause,
    ::testing::Values(PauseCase{"external_authenticate_head",
                                WithData({0x84, 0x5E, 0x01, 0x82, 0x10}, 16), true},
                      PauseCase{"d4_head", WithData({0x80, 0xD4, 0x01, 0x00, 0x08}, 8), true},
                      PauseCase{"d4_other_p2", WithData({0x80, 0xD4, 0x01, 0x01, 0x08}, 8), false},
                      PauseCase{"four_bytes_of_a_head", {0x84, 0x5E, 0x01, 0x82}, false},
                      PauseCase{"get_challenge", {0x00, 0x84, 0x00, 0x00, 0x08}, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(HidThroughExports, AReaderThatStopsAnsweringFailsTheCommandNotTheCaller) {
  AddReader();
  const ReaderHandle handle = OpenReader("TR750");
  ASSERT_NE(handle, 0u);
  fake.Fail(HidCall::kRead, Status::kTimedOut);
  EXPECT_EQ(Send(handle, {0x00, 0x84, 0x00, 0x00, 0x08}).status, 0xFFFFu);
  // The look at the queue before the write waits for nothing; the answer is
  // waited for 5 s.
  for (const std::uint32_t timeout : fake.ReadTimeouts())
    EXPECT_TRUE(timeout == 0 || timeout == 5000u) << timeout;
  fake.Heal(HidCall::kRead);
  EXPECT_EQ(CT_close(handle), 0);
}

TEST_F(HidThroughExports, ARefusedCloseKeepsTheReaderOpenAndUsable) {
  AddReader();
  const ReaderHandle handle = OpenReader("TR750");
  ASSERT_NE(handle, 0u);
  fake.Fail(HidCall::kClose);
  EXPECT_EQ(CT_close(handle), -1);
  EXPECT_EQ(CT_reset(handle), 0x9000u);
  fake.Heal(HidCall::kClose);
  EXPECT_EQ(CT_close(handle), 0);
  EXPECT_EQ(CT_reset(handle), 0x6201u);
  EXPECT_EQ(fake.OpenDevices(), 0u);
}

TEST_F(HidThroughExports, EveryReportWriteIsBoundedByTheReportWriteTimeout) {
  AddReader();
  const ReaderHandle handle = OpenReader("TR750");
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(CT_reset(handle), 0x9000u);
  std::array<std::uint8_t, 64> atr{};
  std::uint8_t atrLength = atr.size();
  EXPECT_EQ(ICC_reset(handle, &atrLength, atr.data()), 0x9000u);
  // A frame of several reports, and a GET RESPONSE behind a 61 xx.
  EXPECT_EQ(
      Send(handle, {0x00, 0xA4, 0x04, 0x00, 0x07, 0xA0, 0x00, 0x00, 0x07, 0x77, 0x54, 0x52}).status,
      0x9000u);
  ASSERT_GT(fake.WriteTimeouts().size(), 4u);
  for (const std::uint32_t timeout : fake.WriteTimeouts()) {
    EXPECT_EQ(timeout, HidReader::kReportWriteTimeoutMs);
  }
  EXPECT_EQ(CT_close(handle), 0);
}

// A device that does not take a report within its time: the command fails as
// for any other failed write, and the next command goes out as a whole frame
// of its own, nothing of the cut one sent after it. (The fake's device takes
// none of a report whose write failed.)
struct WriteTimeoutCase {
  const char* what;
  int reportsTakenFirst;  // reports of the frame the device took before the timeout
};
void PrintTo(const WriteTimeoutCase& c, std::ostream* os) {
  *os << c.what;
}

class HidWriteTimeout : public HidThroughExports,
                        public ::testing::WithParamInterface<WriteTimeoutCase> {};

TEST_P(HidWriteTimeout, FailsTheCommandAndTheNextOneStartsAFreshFrame) {
  FakeHidPlatform::Device& device = AddReader();
  const ReaderHandle handle = OpenReader("TR750");
  ASSERT_NE(handle, 0u);
  const Bytes select = {0x00, 0xA4, 0x04, 0x00, 0x07, 0xA0, 0x00, 0x00, 0x07, 0x77, 0x54, 0x52};
  fake.Fail(HidCall::kWrite, Status::kTimedOut, GetParam().reportsTakenFirst);
  std::array<std::uint8_t, 64> response;
  response.fill(0xEE);
  std::uint8_t length = response.size();
  EXPECT_EQ(ICC_tsi_api(handle, static_cast<std::uint32_t>(select.size()), select.data(), &length,
                        response.data()),
            0xFFFFu);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(Bytes(response.begin(), response.end()), Bytes(response.size(), 0x00));
  EXPECT_EQ(fake.FailedCalls(), 1) << "nothing was written after the report that timed out";
  EXPECT_EQ(device.outputReports.size(), static_cast<std::size_t>(GetParam().reportsTakenFirst));

  fake.Heal(HidCall::kWrite);
  device.outputReports.clear();
  const Bytes challenge = {0x00, 0x84, 0x00, 0x00, 0x08};
  const Answer next = Send(handle, challenge);
  // Its frame (channel, 00, length, command) from the head on, in two reports.
  ASSERT_GE(device.outputReports.size(), 2u);
  EXPECT_EQ(Bytes(device.outputReports[0].begin(), device.outputReports[0].begin() + 4),
            (Bytes{0x00, 0x02, 0x00, 0x05}));
  EXPECT_EQ(Bytes(device.outputReports[0].begin() + 4, device.outputReports[0].end()),
            Bytes(challenge.begin(), challenge.begin() + 4));
  EXPECT_EQ(device.outputReports[1][1], challenge[4]);
  if (GetParam().reportsTakenFirst == 0) {
    // The device saw nothing of the cut frame: the command gets its answer.
    EXPECT_EQ(next.status, 0x9000u);
    EXPECT_EQ(next.data.size(), 8u);
  }
  for (const std::uint32_t timeout : fake.WriteTimeouts()) {
    EXPECT_EQ(timeout, HidReader::kReportWriteTimeoutMs);
  }
  EXPECT_EQ(CT_close(handle), 0);
}

INSTANTIATE_TEST_SUITE_P(Reports, HidWriteTimeout,
                         ::testing::Values(WriteTimeoutCase{"first_report", 0},
                                           WriteTimeoutCase{"second_report", 1}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace talven
