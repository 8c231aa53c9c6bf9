// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Which reports a HID reader takes as a command's answer: queued reports are
// dropped before the command, a suspect exchange listens to its deadline,
// and one reader of the process holds a device.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sim/simulated_card_reader.h"
#include "talvenreader.h"
#include "tests/support/hid_test_fixture.h"
#include "transport/hid_reader.h"

namespace talven {
namespace {

using Bytes = std::vector<std::uint8_t>;

class HidResync : public testing::HidFixture {
 protected:
  std::uint32_t Send(ReaderHandle handle, const Bytes& apdu, Bytes& data) {
    std::array<std::uint8_t, 255> response{};
    std::uint8_t length = response.size();
    const std::uint32_t status = ICC_tsi_api(handle, static_cast<std::uint32_t>(apdu.size()),
                                             apdu.data(), &length, response.data());
    data.assign(response.begin(), response.begin() + length);
    return status;
  }
};

const Bytes kSelect = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x2F, 0x00};
const Bytes kReadFour = {0x00, 0xB0, 0x00, 0x00, 0x04};

// An input report nobody asked for, waiting when a command goes: dropped, and
// the command gets its own answer, after listening to its deadline once.
TEST_F(HidResync, AnUnaskedReportIsDroppedBeforeTheCommand) {
  testing::FakeHidPlatform::Device& device = AddReader();
  const ReaderHandle handle = CT_open("TR750");
  ASSERT_NE(handle, 0u);
  Bytes data;
  ASSERT_EQ(Send(handle, kSelect, data), 0x9000u);
  device.carrier.QueueInputReport({0x00, 0x02, 0x6A, 0x82, 0x00, 0x00, 0x00, 0x00});
  const std::uint32_t before = fake.TickMs();
  EXPECT_EQ(Send(handle, kReadFour, data), 0x9000u);
  const Bytes contents = sim::SimulatedFileContents(0x2F00);
  EXPECT_EQ(data, Bytes(contents.begin(), contents.begin() + 4));
  EXPECT_GE(fake.TickMs() - before, HidReader::kTiming.suspectWindowMs);
  // In step again: the next command does not wait.
  const std::uint32_t next = fake.TickMs();
  EXPECT_EQ(Send(handle, kReadFour, data), 0x9000u);
  EXPECT_EQ(fake.TickMs(), next);
  EXPECT_EQ(CT_close(handle), 0);
}

// A device that sends an answer nobody can tell from the command's own head
// (an echo), or less than a status word: the call fails, never a status word
// made of those bytes.
TEST_F(HidResync, AnEchoOrAShortFrameIsNoAnswer) {
  struct Case {
    const char* what;
    Bytes report;
  };
  const Case cases[] = {
      {"the command frame's head", {0x00, 0x02, 0x00, 0x05, 0x00, 0xB0, 0x00, 0x00}},
      {"one byte", {0x00, 0x01, 0x90, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"a zero-filled report", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  testing::FakeHidPlatform::Device& device = AddReader();
  const ReaderHandle handle = CT_open("TR750");
  ASSERT_NE(handle, 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device.answers = false;
    Bytes data;
    // The report comes as the answer: queued after the look before the write.
    fake.AfterWrite([&] { device.carrier.QueueInputReport(c.report); });
    EXPECT_EQ(Send(handle, kReadFour, data), 0xFFFFu);
    fake.AfterWrite(nullptr);
    device.answers = true;
    EXPECT_EQ(Send(handle, kSelect, data), 0x9000u);
  }
  EXPECT_EQ(CT_close(handle), 0);
}

// A call whose answers keep calling for GET RESPONSE (the command and 32 GET
// RESPONSEs): in step it costs no time on the fake clock; after a failed
// exchange every exchange of the call waits for quiet and listens behind its
// answer, as the failed call's late answer may come while any is in flight.
TEST_F(HidResync, AGetResponseChainAfterAFaultListensBehindEveryAnswer) {
  testing::FakeHidPlatform::Device& device = AddReader();
  const ReaderHandle handle = CT_open("TR750");
  ASSERT_NE(handle, 0u);
  device.answers = false;
  for (const bool fault : {false, true}) {
    SCOPED_TRACE(fault ? "after a fault" : "in step");
    Bytes data;
    if (fault) {
      EXPECT_EQ(Send(handle, kSelect, data), 0xFFFFu);  // no answer by the deadline
    }
    // Every frame here takes two output reports; 61 08 answers each.
    std::size_t reports = 0;
    fake.AfterWrite([&] {
      if (++reports % 2 == 0) device.carrier.QueueInputReport({0x00, 0x02, 0x61, 0x08, 0, 0, 0, 0});
    });
    const std::uint32_t before = fake.TickMs();
    EXPECT_EQ(Send(handle, kSelect, data), 0x6108u);
    EXPECT_EQ(reports, 2u * 33u);
    // The fake device answers at once: only the waits for quiet cost time.
    const LineTiming& timing = HidReader::kTiming;
    const std::uint32_t listening =
        timing.graceMs + timing.suspectWindowMs + 32 * (timing.quietMs + timing.suspectWindowMs);
    EXPECT_EQ(fake.TickMs() - before, fault ? listening : 0u);
    fake.AfterWrite(nullptr);
  }
  EXPECT_EQ(CT_close(handle), 0);
}

// One reader of the process per device: the second open fails, and the
// device opens again once the first reader is closed.
TEST_F(HidResync, ADeviceHasOneReaderInTheProcess) {
  AddReader();
  const ReaderHandle first = CT_open("TR750");
  ASSERT_NE(first, 0u);
  EXPECT_EQ(CT_open("TR750"), 0u);
  EXPECT_EQ(fake.OpenDevices(), 1u);
  EXPECT_EQ(CT_close(first), 0);
  const ReaderHandle again = CT_open("TR750");
  EXPECT_NE(again, 0u);
  EXPECT_EQ(CT_close(again), 0);
}

}  // namespace
}  // namespace talven
