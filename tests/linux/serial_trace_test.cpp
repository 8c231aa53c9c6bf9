// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The trace of a serial reader on pseudo-terminals where the line goes
// wrong: an open that another holder refuses names the system's cause, and
// a line that hung up is said once, its repeats counted, not written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <regex>
#include <string>
#include <vector>

#include "sim/posix/pty_reader_server.h"
#include "talvenreader.h"
#include "tests/serial/test_line_script.h"
#include "tests/support/trace_file.h"

namespace talven::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Send(ReaderHandle reader, const Bytes& apdu) {
  std::array<std::uint8_t, 255> buffer{};
  std::uint8_t length = buffer.size();
  return ICC_tsi_api(reader, static_cast<std::uint32_t>(apdu.size()), apdu.data(), &length,
                     buffer.data());
}

sim::PtyReaderServer::Options TestLineOptions() {
  sim::PtyReaderServer::Options options;
  options.script = TestLineScript();
  return options;
}

TEST(SerialTrace, AnOpenRefusedByAnotherHolderNamesTheSystemsCause) {
  sim::PtyReaderServer server;
  const std::string& path = server.DevicePath();
  // Another holder's claim on the port, as another process's open would make.
  const int held = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const TraceFile trace;
  EXPECT_EQ(CT_open(path.c_str()), 0u);
  ::close(held);
  ExpectTraceLines(trace.Lines(), {
                                      R"(system flock failed: errno 11 \(EAGAIN\), taken as busy)",
                                      R"(open "/dev/pts/\d+" failed)",
                                  });
}

// The event of a reader's line: what follows its handle and time.
std::string EventOf(const std::string& line, ReaderHandle reader) {
  static const std::regex readerLine(kTraceStamp + R"(reader (\d+) \+\d+ ms (.*))");
  std::smatch match;
  if (std::regex_match(line, match, readerLine) && match[1] == std::to_string(reader)) {
    return match[2];
  }
  return {};
}

// The count that a "N lines not written" line tells; -1 for another line.
long RepeatsTold(const std::string& event) {
  static const std::regex told(
      R"((\d+) lines? not written: each repeated a line above since the reader's last frame)");
  std::smatch match;
  return std::regex_match(event, match, told) ? std::stol(match[1]) : -1;
}

// What the trace of a reader whose line hung up shows, after `calls` calls
// on the dead line, one command the library refuses, and 3 calls more.
struct HungUpTrace {
  std::vector<std::string> events;  // the reader's lines, in order
  std::vector<long> told;           // the counts, in order
  std::size_t lines = 0;            // all lines, the system's among them
};

HungUpTrace TraceOfAHungUpLine(int calls) {
  sim::PtyReaderServer server(TestLineOptions());
  const TraceFile trace;
  const ReaderHandle reader = CT_open(server.DevicePath().c_str());
  EXPECT_NE(reader, 0u);
  EXPECT_EQ(Send(reader, LineApdu(kHangUp, 2, 0, {0x04, 0x11, 0x22, 0x90, 0x00})), 0xFFFFu);
  const Bytes challenge = {0x00, 0x84, 0x00, 0x00, 0x08};
  for (int i = 0; i < calls; ++i) EXPECT_EQ(Send(reader, challenge), 0xFFFFu);
  const Bytes tooLong(300, 0x00);
  EXPECT_EQ(Send(reader, tooLong), 0xFFFFu);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Send(reader, challenge), 0xFFFFu);
  EXPECT_EQ(CT_close(reader), 0);

  HungUpTrace result;
  const std::vector<std::string> lines = trace.Lines();
  result.lines = lines.size();
  for (const std::string& line : lines) {
    const std::string event = EventOf(line, reader);
    if (event.empty()) continue;
    result.events.push_back(event);
    if (const long told = RepeatsTold(event); told >= 0) result.told.push_back(told);
  }
  return result;
}

TEST(SerialTrace, AHungUpLineIsSaidOnceAndItsRepeatsAreCounted) {
  const HungUpTrace few = TraceOfAHungUpLine(5);
  const HungUpTrace many = TraceOfAHungUpLine(50);

  // As many lines for 50 calls as for 5: only the counts differ.
  EXPECT_EQ(few.lines, many.lines);
  ASSERT_EQ(few.events.size(), many.events.size());
  for (const HungUpTrace* trace : {&few, &many}) {
    // Every event of the reader once, but for the counts.
    for (std::size_t i = 0; i < trace->events.size(); ++i) {
      if (RepeatsTold(trace->events[i]) >= 0) continue;
      for (std::size_t j = i + 1; j < trace->events.size(); ++j) {
        EXPECT_NE(trace->events[i], trace->events[j]) << "said twice";
      }
    }
    // The refused command and the close each come right after a count: the
    // next line that differs tells what was not written before it.
    const std::vector<std::string>& events = trace->events;
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.back(), "closed");
    EXPECT_GE(RepeatsTold(events[events.size() - 2]), 1);
    const auto refused =
        std::find(events.begin(), events.end(),
                  "not sent: the command is 300 bytes long; a frame carries at most 255");
    ASSERT_NE(refused, events.end());
    ASSERT_NE(refused, events.begin());
    EXPECT_GE(RepeatsTold(*(refused - 1)), 1);
  }
  // Each call on the dead line says the same lines again: the 3 after the
  // refusal tell how many a call says, and 45 calls more before it, 45 times
  // as many. (The first call after the hang-up may repeat a line of the
  // failed exchange before it says something new: a count of its own.)
  ASSERT_EQ(few.told.size(), many.told.size()) << ::testing::PrintToString(many.events);
  ASSERT_GE(few.told.size(), 2u) << ::testing::PrintToString(few.events);
  const std::size_t last = few.told.size() - 1;
  ASSERT_EQ(few.told[last] % 3, 0);
  const long perCall = few.told[last] / 3;
  EXPECT_GE(perCall, 1);
  EXPECT_EQ(many.told[last], few.told[last]);
  EXPECT_EQ(many.told[last - 1] - few.told[last - 1], 45 * perCall);
  for (std::size_t i = 0; i + 1 < last; ++i) EXPECT_EQ(many.told[i], few.told[i]);
}

}  // namespace
}  // namespace talven::testing
