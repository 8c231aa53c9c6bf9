// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The library's trace end to end: through the exported entry points, over a
// real serial port whose far end is the simulated reader, into a trace file.
// The line shapes are checked, not the times. Natively over pseudo-terminals,
// in the Windows build under Wine through COM ports.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "sim/simulated_card_reader.h"
#include "talvenreader.h"
#include "tests/serial/serial_line.h"
#include "tests/serial/test_line_script.h"
#include "tests/support/trace_file.h"
#include "trace/trace.h"

namespace talven::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// `head`, then `body`, then `tail`, sized up front (g++ 12 at -O3 warns
// falsely on growing a vector by insert).
Bytes Join(const Bytes& head, const Bytes& body, const Bytes& tail = {}) {
  Bytes joined(head.size() + body.size() + tail.size());
  const auto end = std::copy(head.begin(), head.end(), joined.begin());
  std::copy(tail.begin(), tail.end(), std::copy(body.begin(), body.end(), end));
  return joined;
}

Bytes Frame(std::uint8_t channel, const Bytes& command) {
  return Join({channel, 0x00, static_cast<std::uint8_t>(command.size())}, command);
}

std::uint32_t Send(ReaderHandle reader, const Bytes& apdu) {
  std::array<std::uint8_t, 255> buffer{};
  std::uint8_t length = buffer.size();
  return ICC_tsi_api(reader, static_cast<std::uint32_t>(apdu.size()), apdu.data(), &length,
                     buffer.data());
}

TEST(Trace, ShowsOpenFramesDeadlineDiscardedInputFailuresAndClose) {
  const std::unique_ptr<SerialLine> line = MakeSerialLine();
  ASSERT_NE(line, nullptr) << "no serial line to test on";
  const TraceFile trace;
  const Bytes atr = sim::CardOptions{}.atr;
  // Answered 1300 ms after the command: too late, and thrown away before the
  // next command.
  const Bytes late = LineApdu(kLate, 0x05, 0x14, {0x04, 0xAA, 0xBB, 0x90, 0x00});
  const Bytes prompt = LineApdu(kVerbatim, 0, 0, {0x02, 0x62, 0x83});
  const std::string missing = (trace.Directory() / "no-such-port").string();

  const ReaderHandle reader = CT_open(line->PortName().c_str());
  ASSERT_NE(reader, 0u);
  std::array<std::uint8_t, 64> atrBuffer{};
  std::uint8_t atrLength = atrBuffer.size();
  EXPECT_EQ(ICC_reset(reader, &atrLength, atrBuffer.data()), 0x9000u);
  EXPECT_EQ(Send(reader, late), 0xFFFFu);
  EXPECT_EQ(Send(reader, prompt), 0x6283u);
  EXPECT_EQ(CT_close(reader), 0);
  EXPECT_EQ(CT_open(missing.c_str()), 0u);
  EXPECT_EQ(CT_close(reader), -1);

  const Bytes atrFrame = Join({static_cast<std::uint8_t>(atr.size() + 2)}, atr, {0x90, 0x00});
  const std::string self = "reader " + std::to_string(reader) + R"( \+\d+ ms )";
  ExpectTraceLines(
      trace.Lines(),
      {
          self + R"(opened "[ -~]+")",
          self + "sent" + TraceHex(Frame(1, {0x20, 0x00})),
          self + "received" + TraceHex(atrFrame),
          self + "sent" + TraceHex(Frame(2, late)),
          self + "deadline passed: no whole answer within 1000 ms; nothing came",
          self + "discarded 5 bytes: 04 AA BB 90 00",
          self + "sent" + TraceHex(Frame(2, prompt)),
          self + "received 02 62 83",
          self + "closed",
          // The system call that failed and its native code, as the backend met them.
          R"(system (open failed: errno 2 \(ENOENT\)|CreateFileA failed: error 2), taken as not found)",
          R"(open "[ -~]+" failed)",
          "close " + std::to_string(reader) + " failed: no open reader has this handle",
      });
}

// A command longer than a frame carries is refused whole: nothing of it
// goes out, the trace says why, and the next command goes out as ever.
TEST(Trace, ACommandLongerThanAFrameIsNotSentAndTheTraceSaysWhy) {
  const std::unique_ptr<SerialLine> line = MakeSerialLine();
  ASSERT_NE(line, nullptr) << "no serial line to test on";
  const TraceFile trace;
  const ReaderHandle reader = CT_open(line->PortName().c_str());
  ASSERT_NE(reader, 0u);
  // ECHO of 39 bytes in the first 44 (300's low 8 bits), zeros after.
  const Bytes tooLong = Join({0x80, 0xEE, 0x00, 0x00, 39}, Bytes(295, 0x00));
  EXPECT_EQ(Send(reader, tooLong), 0xFFFFu);
  const Bytes prompt = LineApdu(kVerbatim, 0, 0, {0x02, 0x62, 0x83});
  EXPECT_EQ(Send(reader, prompt), 0x6283u);
  EXPECT_EQ(CT_close(reader), 0);

  const std::string self = "reader " + std::to_string(reader) + R"( \+\d+ ms )";
  ExpectTraceLines(
      trace.Lines(),
      {
          self + R"(opened "[ -~]+")",
          self + "not sent: the command is 300 bytes long; a frame carries at most 255",
          self + "sent" + TraceHex(Frame(2, prompt)),
          self + "received 02 62 83",
          self + "closed",
      });
}

TEST(Trace, LinesStayWholeWhenFourReadersTraceAtOnce) {
  constexpr int kReaders = 4;
  constexpr int kExchanges = 40;
  std::vector<std::unique_ptr<SerialLine>> lines;
  for (int i = 0; i < kReaders; ++i) {
    lines.push_back(MakeSerialLine());
    ASSERT_NE(lines.back(), nullptr) << "no serial line to test on";
  }
  const TraceFile trace;
  std::vector<ReaderHandle> readers;
  for (const auto& line : lines) {
    readers.push_back(CT_open(line->PortName().c_str()));
    ASSERT_NE(readers.back(), 0u);
  }
  // Long frames, so that a line written in pieces would show.
  const Bytes echo = [] {
    Bytes apdu = {0x80, 0xEE, 0x00, 0x00, 200};
    for (int i = 0; i < 200; ++i) apdu.push_back(static_cast<std::uint8_t>(i));
    return apdu;
  }();
  std::vector<std::thread> threads;
  for (ReaderHandle reader : readers) {
    threads.emplace_back([reader, &echo] {
      for (int i = 0; i < kExchanges; ++i) EXPECT_EQ(Send(reader, echo), 0x9000u);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (ReaderHandle reader : readers) EXPECT_EQ(CT_close(reader), 0);

  const std::regex frameLine(kTraceStamp +
                             R"(reader (\d+) \+\d+ ms (sent|received)( [0-9A-F]{2})+)");
  const std::string sent = TraceHex(Frame(2, echo));
  std::map<std::string, int> counts;  // "handle sent", "handle received"
  for (const std::string& line : trace.Lines()) {
    std::smatch match;
    if (std::regex_match(line, match, frameLine)) {
      ++counts[match[1].str() + " " + match[2].str()];
      if (match[2] == "sent") {
        EXPECT_EQ(line.substr(line.size() - sent.size()), sent);
      }
      continue;
    }
    EXPECT_TRUE(std::regex_match(
        line, std::regex(kTraceStamp + R"(reader \d+ \+\d+ ms (opened "[ -~]+"|closed))")))
        << line;
  }
  for (ReaderHandle reader : readers) {
    EXPECT_EQ(counts[std::to_string(reader) + " sent"], kExchanges);
    EXPECT_EQ(counts[std::to_string(reader) + " received"], kExchanges);
  }
}

// A file-backed card has no frames: its lines tell what the card image gave.
TEST(Trace, FileCardLinesAndNothingOnceTheTraceIsOff) {
  const TraceFile trace;
  {
    std::ofstream image(trace.Directory() / "CardImage7", std::ios::binary);
    const std::string record("\x00\x04\x3B\x02\x14\x50", 6);
    image << record << std::string(10656 - record.size(), '\0');
  }
  std::array<std::uint8_t, 64> atr{};
  std::uint8_t length = atr.size();
  const ReaderHandle reader = CT_open("FILECARD7");
  ASSERT_EQ(reader, 107u);
  EXPECT_EQ(ICC_reset(reader, &length, atr.data()), 0x9000u);
  length = 2;
  EXPECT_EQ(ICC_reset(reader, &length, atr.data()), 0x6180u);
  EXPECT_EQ(CT_close(reader), 0);
  const ReaderHandle empty = CT_open("FILECARD8");
  ASSERT_EQ(empty, 108u);
  EXPECT_EQ(ICC_reset(empty, &length, atr.data()), 0x6200u);
  EXPECT_EQ(CT_close(empty), 0);
  const std::vector<std::string> lines = trace.Lines();
  ExpectTraceLines(
      lines, {
                 R"(reader 107 \+\d+ ms opened "FILECARD7")",
                 R"(reader 107 \+\d+ ms ATR from the card image: 3B 02 14 50)",
                 R"(reader 107 \+\d+ ms the ATR does not fit the caller's buffer: 3B 02 14 50)",
                 R"(reader 107 \+\d+ ms closed)",
                 R"(reader 108 \+\d+ ms opened "FILECARD8")",
                 R"(reader 108 \+\d+ ms no card: there was no card image at open)",
                 R"(reader 108 \+\d+ ms closed)",
             });

  trace::testing::UseSetting(nullptr);
  EXPECT_FALSE(trace::On());
  ASSERT_EQ(CT_open("FILECARD7"), 107u);
  EXPECT_EQ(CT_close(107), 0);
  EXPECT_EQ(trace.Lines(), lines);
}

}  // namespace
}  // namespace talven::testing
