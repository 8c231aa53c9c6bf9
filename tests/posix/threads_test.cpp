// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Several threads at once through the exported functions: file-backed cards
// and simulated serial readers on pseudo-terminals, opened, used and closed
// over and over, each thread checking that every answer is its own reader's.
// Built into the ThreadSanitizer run of the test suite as well.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/posix/pty_reader_server.h"
#include "talvenreader.h"
#include "tests/support/card_image.h"
#include "tests/support/temporary_directory.h"

namespace talven::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Atr(ReaderHandle reader, std::uint32_t* status) {
  std::array<std::uint8_t, 64> atr{};
  std::uint8_t length = atr.size();
  *status = ICC_reset(reader, &length, atr.data());
  return Bytes(atr.begin(), atr.begin() + length);
}

// An ATR that tells the readers of one test apart.
Bytes SerialAtr(std::uint8_t which) {
  return {0x3B, 0x02, 0x14, which};
}

sim::PtyReaderServer::Options SerialOptions(std::uint8_t which, std::uint32_t delayMs = 0) {
  sim::PtyReaderServer::Options options;
  options.card.atr = SerialAtr(which);
  options.answerDelayMs = delayMs;
  return options;
}

// Opens, resets and closes its reader `rounds` times; every step must give
// this reader's own result.
void ChurnFileCard(int number, int rounds, std::atomic<int>& faults) {
  const std::string name = "FILECARD" + std::to_string(number);
  const Bytes expected = TestAtr(8, static_cast<std::uint8_t>(number));
  for (int round = 0; round < rounds; ++round) {
    const ReaderHandle reader = CT_open(name.c_str());
    if (reader != static_cast<ReaderHandle>(100 + number)) {
      ++faults;
      continue;
    }
    std::uint32_t status = 0;
    if (Atr(reader, &status) != expected || status != 0x9000) ++faults;
    if (CT_reset(reader) != 0x9000) ++faults;
    std::int32_t presence = 0;
    if (GetReaderStatus(name.c_str(), &presence) != 0 || presence != 100) ++faults;
    if (CT_close(reader) != 0) ++faults;
  }
}

void ChurnSerial(const sim::PtyReaderServer& server, std::uint8_t which, int rounds,
                 std::atomic<int>& faults) {
  for (int round = 0; round < rounds; ++round) {
    const ReaderHandle reader = CT_open(server.DevicePath().c_str());
    if (reader == 0) {
      ++faults;
      continue;
    }
    std::uint32_t status = 0;
    if (Atr(reader, &status) != SerialAtr(which) || status != 0x9000) ++faults;
    if (CT_reset(reader) != 0x9000) ++faults;
    if (CT_close(reader) != 0) ++faults;
  }
}

class Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int number = 1; number <= 4; ++number) {
      WriteCardImage("CardImage" + std::to_string(number),
                     {.atr = TestAtr(8, static_cast<std::uint8_t>(number))});
    }
  }
  ScopedTemporaryDirectory directory_;
};

TEST_F(Threads, OpenCloseChurnOnFileCardsAndSerialReaders) {
  sim::PtyReaderServer first(SerialOptions(1));
  sim::PtyReaderServer second(SerialOptions(2));
  std::atomic<int> faults{0};
  std::vector<std::thread> threads;
  for (int number = 1; number <= 4; ++number) {
    threads.emplace_back([&, number] { ChurnFileCard(number, 200, faults); });
  }
  threads.emplace_back([&] { ChurnSerial(first, 1, 25, faults); });
  threads.emplace_back([&] { ChurnSerial(second, 2, 25, faults); });
  // DES beside it all.
  threads.emplace_back([] {
    std::array<std::uint8_t, 8> block{}, key{1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 2000; ++i) DesEncrypt(block.data(), block.data(), key.data());
  });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(faults, 0);
}

// Several threads on one reader: their frames never mix on the line, so each
// gets its own answer.
TEST_F(Threads, CallsOnOneSerialReaderTakeTurns) {
  sim::PtyReaderServer server(SerialOptions(7));
  const ReaderHandle reader = CT_open(server.DevicePath().c_str());
  ASSERT_NE(reader, 0u);
  std::atomic<int> faults{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        std::uint32_t status = 0;
        if (Atr(reader, &status) != SerialAtr(7) || status != 0x9000) ++faults;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(faults, 0);
  for (const auto& frame : server.Frames()) EXPECT_EQ(frame, (Bytes{0x01, 0x00, 0x02, 0x20, 0x00}));
  EXPECT_EQ(CT_close(reader), 0);
}

// A close while another thread's exchange is under way waits for it: the
// exchange gets its answer, and calls after the close find no reader.
TEST_F(Threads, CloseDuringAnExchangeWaitsForIt) {
  sim::PtyReaderServer server(SerialOptions(3, 200));
  const ReaderHandle reader = CT_open(server.DevicePath().c_str());
  ASSERT_NE(reader, 0u);
  std::uint32_t status = 0;
  Bytes atr;
  std::thread exchange([&] { atr = Atr(reader, &status); });
  // The frame is on the line and its answer 200 ms away.
  while (server.Frames().empty()) std::this_thread::yield();
  EXPECT_EQ(CT_close(reader), 0);
  exchange.join();
  EXPECT_EQ(status, 0x9000u);
  EXPECT_EQ(atr, SerialAtr(3));
  EXPECT_EQ(CT_reset(reader), 0x6201u);
  EXPECT_EQ(CT_close(reader), -1);
}

// A serial reader that never answers holds only its own caller: another
// thread opens, uses and closes file cards while it waits.
TEST_F(Threads, SilentSerialReaderDelaysNoOtherReader) {
  sim::PtyReaderServer::Options options = SerialOptions(4);
  options.script = [](std::size_t, std::span<const std::uint8_t>, sim::LineAnswer& answer) {
    answer.bytes.clear();
  };
  sim::PtyReaderServer silent(std::move(options));
  const ReaderHandle reader = CT_open(silent.DevicePath().c_str());
  ASSERT_NE(reader, 0u);

  std::atomic<bool> silentDone{false};
  std::uint32_t silentStatus = 0;
  std::thread waiting([&] {
    Atr(reader, &silentStatus);
    silentDone = true;
  });
  while (silent.Frames().empty()) std::this_thread::yield();

  // All of this happens inside the silent reader's exchange, which lasts its
  // full second: were the file card's calls queued behind it, the exchange
  // would have ended before they did.
  std::atomic<int> faults{0};
  ChurnFileCard(1, 20, faults);
  EXPECT_FALSE(silentDone) << "the file card's calls waited for the silent serial reader";
  EXPECT_EQ(faults, 0);

  waiting.join();
  EXPECT_EQ(silentStatus, 0xFFFFu);
  EXPECT_EQ(CT_close(reader), 0);
}

}  // namespace
}  // namespace talven::testing
