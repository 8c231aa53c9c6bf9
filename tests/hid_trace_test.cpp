// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The trace of a HID reader: frames go out cut into reports and come back in
// several, yet each shows as one whole frame; a report that never comes is a
// deadline.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "sim/simulated_card_reader.h"
#include "talvenreader.h"
#include "tests/support/hid_test_fixture.h"
#include "tests/support/trace_file.h"

namespace talven::testing {
namespace {

class HidTrace : public HidFixture {};

TEST_F(HidTrace, ShowsWholeFramesAcrossReportsAndAReportThatNeverCame) {
  const TraceFile trace;
  AddReader();  // 8-byte reports: the ATR's answer takes three
  const ReaderHandle reader = CT_open("TR750");
  ASSERT_NE(reader, 0u);
  std::array<std::uint8_t, 64> buffer{};
  std::uint8_t length = buffer.size();
  EXPECT_EQ(ICC_reset(reader, &length, buffer.data()), 0x9000u);
  fake.Fail(HidCall::kRead, platform::Status::kTimedOut);
  const std::array<std::uint8_t, 5> challenge = {0x00, 0x84, 0x00, 0x00, 0x08};
  length = buffer.size();
  EXPECT_EQ(ICC_tsi_api(reader, challenge.size(), challenge.data(), &length, buffer.data()),
            0xFFFFu);
  fake.Heal(HidCall::kRead);
  EXPECT_EQ(CT_close(reader), 0);

  const std::vector<std::uint8_t> atr = sim::CardOptions{}.atr;
  std::vector<std::uint8_t> answer = {static_cast<std::uint8_t>(atr.size() + 2)};
  for (std::uint8_t byte : atr) answer.push_back(byte);
  answer.push_back(0x90);
  answer.push_back(0x00);
  const std::string self = "reader " + std::to_string(reader) + R"( \+\d+ ms )";
  ExpectTraceLines(trace.Lines(), {
                                      self + R"(opened "TR750")",
                                      self + "sent 01 00 02 20 00",
                                      self + "received" + TraceHex(answer),
                                      self + "sent 02 00 05 00 84 00 00 08",
                                      self + "deadline passed: no input report within 5000 ms",
                                      self + "closed",
                                  });
}

}  // namespace
}  // namespace talven::testing
