// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Which reports a call takes as its answer, through the public C API on
// emulated readers: a device that sends a report nobody asked for, an answer
// late or a report too many never makes a call return another command's
// answer; the call fails (0xFFFF) instead, and the reader comes right again.
// And one reader per device: a second open, in this process or another, fails.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "reader/reader_models.h"
#include "sim/simulated_card_reader.h"
#include "talvenreader.h"
#include "tests/umockdev/reader_testbed.h"
#include "tests/umockdev/unprivileged_child.h"

namespace talven::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// ECHO data for one call, of its own length and contents: its answer can be
// told from every other call's. Round 0 fits one input report with its frame.
Bytes EchoData(std::uint8_t mark, std::size_t round) {
  constexpr std::array<std::size_t, 6> kLengths = {4, 12, 1, 30, 6, 20};
  Bytes data(kLengths[round % kLengths.size()]);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<std::uint8_t>(mark + 16 * round + i);
  }
  return data;
}

// One ECHO; the answer's data (without SW1 SW2) goes to `answer`.
std::uint32_t Echo(ReaderHandle reader, const Bytes& data, Bytes& answer) {
  Bytes apdu = {0x80, 0xEE, 0x00, 0x00, static_cast<std::uint8_t>(data.size())};
  apdu.insert(apdu.end(), data.begin(), data.end());
  std::array<std::uint8_t, 255> response{};
  std::uint8_t length = static_cast<std::uint8_t>(response.size());
  const std::uint32_t sw = ICC_tsi_api(reader, static_cast<std::uint32_t>(apdu.size()), apdu.data(),
                                       &length, response.data());
  answer.assign(response.begin(), response.begin() + length);
  return sw;
}

std::string Hex(const Bytes& bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

struct Stray {
  const char* name;
  const char* model;  // each case on a reader of its own; all run at once
  // What the device does after the answer to the first call.
  std::function<void(EmulatedReaderDevice&, const Bytes& firstFrame)> act;
  // Whether the call the stray comes in (the second) must fail: its answer
  // does not come within its deadline.
  bool secondFails;
  // Whether the reader must answer right again by the last two calls.
  bool heals;
  // Whether the call after the stray is a card reset (its answer the ATR)
  // rather than an ECHO.
  bool resetAfter = false;
};

// The answer frame of round 0 (length byte, data, 90 00), as the device sent it.
Bytes FirstFrame(std::uint8_t mark) {
  Bytes frame = EchoData(mark, 0);
  frame.push_back(0x90);
  frame.push_back(0x00);
  frame.insert(frame.begin(), static_cast<std::uint8_t>(frame.size()));
  return frame;
}

const Stray kStrays[] = {
    {"an unasked 02 90 00 before a card reset", "LINKSAFE",
     [](EmulatedReaderDevice& device, const Bytes&) {
       device.SendUnasked({0x02, 0x90, 0x00});
     },
     false, true, true},
    {"the last answer sent again", "QBX",
     [](EmulatedReaderDevice& device, const Bytes& first) { device.SendUnasked(first); }, false,
     true},
    {"a zero-filled report behind every answer", "TR750P",
     [](EmulatedReaderDevice& device, const Bytes&) {
       device.SendZeroReportBehindEachAnswer(true);
     },
     false, false},
    // Within the 500 ms after the call that missed it: dropped before the next.
    {"an answer 5.3 s late", "TR750",
     [](EmulatedReaderDevice& device, const Bytes&) { device.AnswerLate(5300ms); }, true, true},
    // While the next command is in flight, its own answer queued behind it.
    {"an answer 6 s late", "RX200",
     [](EmulatedReaderDevice& device, const Bytes&) { device.AnswerLate(6000ms); }, true, true},
};
constexpr std::size_t kRounds = 6;  // the first call, then five behind the stray

// Runs the calls on one reader; what went against the rule, or "".
std::string RunStray(const Stray& stray, EmulatedReaderDevice& device, std::uint8_t mark) {
  const std::string name = std::string(stray.name) + " (" + stray.model + "): ";
  const ReaderHandle reader = CT_open(stray.model);
  if (reader == 0) return name + "CT_open failed";
  std::string failures;
  std::vector<bool> answered;
  for (std::size_t round = 0; round < kRounds; ++round) {
    if (round == 1) stray.act(device, FirstFrame(mark));
    Bytes data = EchoData(mark, round);
    Bytes answer;
    std::uint32_t sw = 0;
    if (round == 1 && stray.resetAfter) {
      data = sim::CardOptions{}.atr;
      std::array<std::uint8_t, 255> atr{};
      std::uint8_t length = static_cast<std::uint8_t>(atr.size());
      sw = ICC_reset(reader, &length, atr.data());
      answer.assign(atr.begin(), atr.begin() + length);
    } else {
      sw = Echo(reader, data, answer);
    }
    const bool own = sw == TALVEN_SW_SUCCESS && answer == data;
    answered.push_back(own);
    if (!own && sw != TALVEN_SW_NO_ANSWER) {
      char status[8];
      std::snprintf(status, sizeof status, "%04X", static_cast<unsigned>(sw));
      failures += "call " + std::to_string(round) + " wanted " + Hex(data) + ", got " +
                  Hex(answer) + " " + status + "; ";
    }
  }
  if (!answered[0]) failures += "the first call, before the stray, failed; ";
  if (stray.secondFails && answered[1]) failures += "the late answer was taken; ";
  if (stray.heals && !(answered[kRounds - 2] && answered[kRounds - 1])) {
    failures += "the reader did not answer right again; ";
  }
  // Once the device keeps to one answer per command, the reader answers
  // right (and leaves the line in step for the tests after this one).
  device.SendZeroReportBehindEachAnswer(false);
  const Bytes last = EchoData(mark, kRounds);
  Bytes answer;
  if (Echo(reader, last, answer) != TALVEN_SW_SUCCESS || answer != last) {
    failures += "no right answer after the device kept to the rule; ";
  }
  if (CT_close(reader) != TALVEN_CLOSE_OK) failures += "CT_close failed; ";
  return failures.empty() ? failures : name + failures;
}

TEST(StrayReports, NeverPassForACommandsAnswer) {
  ReaderTestbed testbed;
  std::vector<std::future<std::string>> runs;
  for (std::size_t i = 0; i < std::size(kStrays); ++i) {
    const Stray& stray = kStrays[i];
    EmulatedReaderDevice& device =
        testbed.AddReader(models::ModelNamed(stray.model)->productId, static_cast<int>(i));
    const auto mark = static_cast<std::uint8_t>(0x11 * (i + 1));
    runs.push_back(
        std::async(std::launch::async, RunStray, std::cref(stray), std::ref(device), mark));
  }
  // Each suspect exchange after a fault listens for 5 s: the 6 s case takes
  // about 12 s; the limit only catches a hang.
  for (auto& run : runs) {
    ASSERT_EQ(run.wait_for(120s), std::future_status::ready) << "a reader hangs";
    EXPECT_EQ(run.get(), "");
  }
}

// ---- One reader per device ---------------------------------------------------

TEST(OneReaderPerDevice, ASecondOpenInThisProcessFailsUntilTheFirstCloses) {
  ReaderTestbed testbed;
  testbed.AddReader(models::ProductIdOf("LINKSAFE"), 0);
  // The same name, and another name that picks the same model.
  for (const char* second : {"LINKSAFE", "LINKSAFE-2"}) {
    SCOPED_TRACE(second);
    const ReaderHandle first = CT_open("LINKSAFE");
    ASSERT_NE(first, 0u);
    EXPECT_EQ(CT_open(second), 0u);
    // The refused open left the first reader as it was.
    Bytes answer;
    EXPECT_EQ(Echo(first, EchoData(0x20, 1), answer), TALVEN_SW_SUCCESS);
    EXPECT_EQ(answer, EchoData(0x20, 1));
    EXPECT_EQ(CT_close(first), TALVEN_CLOSE_OK);

    const ReaderHandle again = CT_open(second);
    ASSERT_NE(again, 0u);
    EXPECT_EQ(Echo(again, EchoData(0x30, 2), answer), TALVEN_SW_SUCCESS);
    EXPECT_EQ(answer, EchoData(0x30, 2));
    EXPECT_EQ(CT_close(again), TALVEN_CLOSE_OK);
  }
}

constexpr const char* kInUse =
    "in use by another program (pcscd, or another application); stop it, or use the reader "
    "through PC/SC";

// What `talven atr NAME` says while another process holds the reader; "" when
// TALVEN_CLI names no talven.
std::string TalvenAtr(const char* name, int& exitCode) {
  const char* talven = std::getenv("TALVEN_CLI");
  if (talven == nullptr || *talven == '\0') return "";
  const ChildResult atr = RunProgram({talven, "atr", name});
  exitCode = atr.exitCode;
  return atr.output;
}

TEST(OneReaderPerDevice, AnotherProcessHoldingTheReaderKeepsThisOneOut) {
  ReaderTestbed testbed;
  testbed.AddReader(models::ProductIdOf("RX200"), 0);
  RunningProgram holder({UnprivilegedChild::Self(), "--hold-reader", "RX200"});
  std::string line;
  ASSERT_TRUE(holder.NextLine(line, std::chrono::steady_clock::now() + 30s));
  ASSERT_TRUE(line.starts_with("held ") && line != "held 0") << line;

  EXPECT_EQ(CT_open("RX200"), 0u);
  int exitCode = 0;
  const std::string atr = TalvenAtr("RX200", exitCode);
  if (!atr.empty()) {
    EXPECT_NE(exitCode, 0);
    EXPECT_NE(atr.find("cannot open reader \"RX200\": /dev/hidraw0: " + std::string(kInUse)),
              std::string::npos)
        << atr;
  }

  // Once the other process has closed it, the reader is this process's.
  holder.CloseInput();
  ASSERT_TRUE(holder.NextLine(line, std::chrono::steady_clock::now() + 30s));
  EXPECT_EQ(line, "closed");
  EXPECT_EQ(holder.Wait(), 0);
  const ReaderHandle reader = CT_open("RX200");
  ASSERT_NE(reader, 0u);
  Bytes answer;
  EXPECT_EQ(Echo(reader, EchoData(0x50, 3), answer), TALVEN_SW_SUCCESS);
  EXPECT_EQ(answer, EchoData(0x50, 3));

  // And while this process holds it, another one cannot open it.
  const ChildResult other = RunProgram({UnprivilegedChild::Self(), "--open-reader", "RX200"});
  EXPECT_EQ(other.output, "status 100 handle 0\n");
  const std::string held = TalvenAtr("RX200", exitCode);
  if (!held.empty()) {
    EXPECT_NE(exitCode, 0);
    EXPECT_NE(held.find(kInUse), std::string::npos) << held;
  }
  EXPECT_EQ(CT_close(reader), TALVEN_CLOSE_OK);
}

}  // namespace
}  // namespace talven::testing
