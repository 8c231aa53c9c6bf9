// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The USB HID readers through the public C API, on emulated devices that the
// library reaches through the real system interfaces: sysfs, /dev/hidrawN,
// the descriptor ioctls, write(), poll() and read().
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "reader/reader_models.h"
#include "sim/simulated_card_reader.h"
#include "talvenreader.h"
#include "tests/umockdev/reader_testbed.h"
#include "tests/umockdev/unprivileged_child.h"

namespace talven::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using models::HidModel;
using models::kHidModels;

// A maker that is not ours; its device carries one of our product IDs.
constexpr std::uint16_t kForeignVendorId = 0x046D;

std::int32_t StatusOf(std::string_view name) {
  std::int32_t status = 0;
  EXPECT_EQ(GetReaderStatus(std::string(name).c_str(), &status), TALVEN_STATUS_WRITTEN) << name;
  return status;
}

// One APDU; the answer's data (without SW1 SW2) goes to `data`.
std::uint32_t Send(ReaderHandle reader, Bytes apdu, Bytes& data) {
  std::array<std::uint8_t, 255> answer{};
  std::uint8_t length = static_cast<std::uint8_t>(answer.size());
  const std::uint32_t sw = ICC_tsi_api(reader, static_cast<std::uint32_t>(apdu.size()), apdu.data(),
                                       &length, answer.data());
  data.assign(answer.begin(), answer.begin() + length);
  return sw;
}

// CHAIN: 253 bytes (0, 1, 2, ...) that come after two bare 61 FD answers.
const Bytes kChainOf253 = {0x80, 0xE2, 0x00, 0x02, 0xFD};
const Bytes kGetResponse253 = {0x00, 0xC0, 0x00, 0x00, 0xFD};

Bytes CountingBytes(std::size_t count) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// The command frames that carry `apdu` on the card's channel.
Bytes CardFrame(const Bytes& apdu) {
  Bytes frame(3 + apdu.size());
  frame[0] = 0x02;  // the card's channel
  frame[2] = static_cast<std::uint8_t>(apdu.size());
  std::copy(apdu.begin(), apdu.end(), frame.begin() + 3);
  return frame;
}

class EveryModel : public ::testing::TestWithParam<HidModel> {};

TEST_P(EveryModel, IsFoundByItsIdsAndExchangesThroughItsNode) {
  const HidModel& model = GetParam();
  ReaderTestbed testbed;
  // First in node order: another maker's device with this model's product ID.
  testbed.AddForeignDevice(kForeignVendorId, model.productId, 0);
  EmulatedReaderDevice& device = testbed.AddReader(model.productId, 1);

  for (const HidModel& other : kHidModels) {
    EXPECT_EQ(StatusOf(other.prefix),
              other.productId == model.productId ? TALVEN_READER_PRESENT : TALVEN_READER_ABSENT)
        << other.prefix;
  }

  const ReaderHandle reader = CT_open(std::string(model.prefix).c_str());
  ASSERT_NE(reader, 0u);
  std::array<std::uint8_t, 255> atr{};
  std::uint8_t atrLength = static_cast<std::uint8_t>(atr.size());
  ASSERT_EQ(ICC_reset(reader, &atrLength, atr.data()), TALVEN_SW_SUCCESS);
  EXPECT_EQ(Bytes(atr.begin(), atr.begin() + atrLength), sim::CardOptions{}.atr);

  Bytes data;
  EXPECT_EQ(Send(reader, kChainOf253, data), TALVEN_SW_SUCCESS);
  EXPECT_EQ(data, CountingBytes(253));
  EXPECT_EQ(CT_close(reader), TALVEN_CLOSE_OK);

  // The reset, the CHAIN command and the three GET RESPONSEs of the chain.
  const auto frames = device.Frames();
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[1], CardFrame(kChainOf253));
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(frames[i], CardFrame(kGetResponse253));
  EXPECT_FALSE(testbed.NodeWasOpened(0)) << "the foreign device was opened";
}

INSTANTIATE_TEST_SUITE_P(Models, EveryModel, ::testing::ValuesIn(kHidModels),
                         [](const ::testing::TestParamInfo<HidModel>& info) {
                           return std::string(info.param.prefix);
                         });

TEST(HidrawTestbed, AnotherMakersDeviceIsNoReader) {
  ReaderTestbed testbed;
  testbed.AddForeignDevice(kForeignVendorId, models::ProductIdOf("QBX"), 0);
  for (const HidModel& model : kHidModels) {
    EXPECT_EQ(StatusOf(model.prefix), TALVEN_READER_ABSENT) << model.prefix;
  }
  EXPECT_EQ(CT_open("QBX"), 0u);
  EXPECT_FALSE(testbed.NodeWasOpened(0));
}

// A command longer than a frame carries writes no report to the node, not
// even a part of the command; the next command goes out as ever.
TEST(HidrawTestbed, ACommandLongerThan255BytesWritesNothingToTheNode) {
  ReaderTestbed testbed;
  EmulatedReaderDevice& device = testbed.AddReader(models::ProductIdOf("LINKSAFE"), 0);
  const ReaderHandle reader = CT_open("LINKSAFE");
  ASSERT_NE(reader, 0u);
  Bytes tooLong(300);
  tooLong[0] = 0x80;
  tooLong[1] = 0xEE;
  tooLong[4] = 39;  // ECHO of 39 bytes: 44 in all, what 300's low 8 bits say
  Bytes data;
  EXPECT_EQ(Send(reader, tooLong, data), TALVEN_SW_NO_ANSWER);
  EXPECT_TRUE(device.Frames().empty());
  const Bytes echo = {0x80, 0xEE, 0x00, 0x00, 0x02, 0x12, 0x34};
  EXPECT_EQ(Send(reader, echo, data), TALVEN_SW_SUCCESS);
  EXPECT_EQ(data, (Bytes{0x12, 0x34}));
  EXPECT_EQ(CT_close(reader), TALVEN_CLOSE_OK);
  EXPECT_EQ(device.Frames(), std::vector<Bytes>{CardFrame(echo)});
}

TEST(HidrawTestbed, TwoModelsAnswerTwoThreadsAtOnce) {
  ReaderTestbed testbed;
  EmulatedReaderDevice& qbx = testbed.AddReader(models::ProductIdOf("QBX"), 0);
  EmulatedReaderDevice& tr750 = testbed.AddReader(models::ProductIdOf("TR750"), 1);
  constexpr int kRounds = 40;

  // Each thread echoes data of its own; an answer with the other's data
  // would show reports crossing between the two nodes.
  const auto run = [](const char* name, std::uint8_t mark) {
    const ReaderHandle reader = CT_open(name);
    if (reader == 0) return std::string(name) + ": CT_open failed";
    std::string failures;
    for (int round = 0; round < kRounds; ++round) {
      Bytes echo = {0x80, 0xEE, 0x00, 0x00, 20};
      for (int i = 0; i < 20; ++i) echo.push_back(static_cast<std::uint8_t>(mark + round + i));
      Bytes data;
      const std::uint32_t sw = Send(reader, echo, data);
      if (sw != TALVEN_SW_SUCCESS || data != Bytes(echo.begin() + 5, echo.end())) {
        failures += std::string(name) + ": round " + std::to_string(round) + " failed; ";
      }
    }
    if (CT_close(reader) != TALVEN_CLOSE_OK) failures += std::string(name) + ": CT_close failed";
    return failures;
  };
  auto first = std::async(std::launch::async, run, "QBX", std::uint8_t{0x10});
  auto second = std::async(std::launch::async, run, "TR750", std::uint8_t{0x80});
  EXPECT_EQ(first.get(), "");
  EXPECT_EQ(second.get(), "");
  EXPECT_EQ(qbx.Frames().size(), static_cast<std::size_t>(kRounds));
  EXPECT_EQ(tr750.Frames().size(), static_cast<std::size_t>(kRounds));
}

TEST(HidrawTestbed, ADeviceUnpluggedInTheMiddleOfAnAnswerFailsTheExchangeAtOnce) {
  ReaderTestbed testbed;
  EmulatedReaderDevice& device = testbed.AddReader(models::ProductIdOf("TR750P"), 2);
  const ReaderHandle reader = CT_open("TR750P");
  ASSERT_NE(reader, 0u);

  // The 253-byte answer takes 37 reports; the device sends 3 and is pulled.
  device.SendAtMost(3);
  using Clock = std::chrono::steady_clock;
  auto exchange = std::async(std::launch::async, [reader] {
    Bytes data;
    const Bytes readAll = {0x80, 0xE2, 0x00, 0x00, 0xFD};
    const std::uint32_t sw = Send(reader, readAll, data);
    return std::make_pair(sw, Clock::now());
  });
  ASSERT_TRUE(device.WaitUntilHoldingBack(std::chrono::seconds(10)));
  const Clock::time_point pulled = Clock::now();
  testbed.Unplug(2);

  // A hang-up, not the 5-second report deadline, ends the wait; a far longer
  // limit only catches a hang.
  ASSERT_EQ(exchange.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the exchange hangs";
  const auto [sw, ended] = exchange.get();
  EXPECT_EQ(sw, TALVEN_SW_NO_ANSWER);
  EXPECT_LT(ended - pulled, std::chrono::milliseconds(5000))
      << "the hang-up was not noticed before the report deadline";

  // The next command meets the hang-up in its write.
  Bytes data;
  const Clock::time_point again = Clock::now();
  EXPECT_EQ(Send(reader, {0x00, 0x84, 0x00, 0x00, 0x08}, data), TALVEN_SW_NO_ANSWER);
  EXPECT_LT(Clock::now() - again, std::chrono::milliseconds(5000));

  EXPECT_EQ(CT_close(reader), TALVEN_CLOSE_OK);
  EXPECT_EQ(StatusOf("TR750P"), TALVEN_READER_ABSENT);
  EXPECT_EQ(CT_open("TR750P"), 0u);
}

TEST(HidrawTestbed, ANodeTheUserMayNotOpenIsPresentButDoesNotOpen) {
  ReaderTestbed testbed;
  testbed.AddReader(models::ProductIdOf("RX200"), 0);
  testbed.AddReader(models::ProductIdOf("QBX"), 1);
  UnprivilegedChild child(testbed);
  if (!child.Usable()) GTEST_SKIP() << child.Reason();
  child.ForbidNode(0);
  child.AllowNode(1);

  const ChildResult forbidden = child.Run({child.Self(), "--open-reader", "RX200"});
  EXPECT_EQ(forbidden.exitCode, 0) << forbidden.output;
  EXPECT_EQ(forbidden.output, "status 100 handle 0\n");
  // The same user opens a node that a rule gave it.
  const ChildResult allowed = child.Run({child.Self(), "--open-reader", "QBX"});
  EXPECT_EQ(allowed.exitCode, 0) << allowed.output;
  EXPECT_TRUE(allowed.output.starts_with("status 100 handle ")) << allowed.output;
  EXPECT_NE(allowed.output, "status 100 handle 0\n");
}

}  // namespace
}  // namespace talven::testing
