// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A reader's lines that repeat what it said since its last frame are counted,
// not written, and the count comes before the reader's next written line:
// the trace's events driven directly, into a trace file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/trace_file.h"
#include "trace/trace.h"

namespace talven::testing {
namespace {

// Written in sent and received lines as 02 00 01 AA.
const std::vector<std::uint8_t> kFrame = {0x02, 0x00, 0x01, 0xAA};

struct RepeatCase {
  const char* what;
  // The events, on readers 1 and 2 (opened before, closed after).
  std::function<void(const trace::ReaderMark& one, const trace::ReaderMark& two)> events;
  std::vector<std::string> lines;  // patterns, after the stamp, between the opens and the closes
  // The default expects no count lines; cases that leave repeats pending replace it, because a
  // count is told just before the reader's own closed line.
  std::vector<std::string> closing = {R"(reader 1 \+\d+ ms closed)", R"(reader 2 \+\d+ ms closed)"};
};

// Builds the pattern of a count line, with "line" singular for 1; for example, Told(1, 2) matches
// "reader 1 +N ms 2 lines not written: ...".
std::string Told(int reader, int count) {
  return "reader " + std::to_string(reader) + R"( \+\d+ ms )" + std::to_string(count) +
         (count == 1 ? " line" : " lines") +
         " not written: each repeated a line above since the reader's last frame";
}

TEST(TraceRepeats, AreCountedPerReaderUntilItsNextFrame) {
  using trace::ReaderMark;
  const std::vector<RepeatCase> cases = {
      {"one line three times",
       [](const ReaderMark& one, const ReaderMark&) {
         // The first note is written and the other two are counted, so Told(1, 2) comes right
         // before reader 1's closed line.
         for (int i = 0; i < 3; ++i) trace::Note(one, "not sent: the line hung up");
       },
       {R"(reader 1 \+\d+ ms not sent: the line hung up)"},
       {Told(1, 2), R"(reader 1 \+\d+ ms closed)", R"(reader 2 \+\d+ ms closed)"}},
      {"two lines in turn: each said once, the rest counted",
       [](const ReaderMark& one, const ReaderMark&) {
         // The first round writes A and B; the next two repeat them four times. C is new, so the
         // count 4 is written just before it.
         for (int i = 0; i < 3; ++i) {
           trace::Note(one, "A");
           trace::Note(one, "B");
         }
         trace::Note(one, "C");
       },
       {R"(reader 1 \+\d+ ms A)", R"(reader 1 \+\d+ ms B)", Told(1, 4), R"(reader 1 \+\d+ ms C)"}},
      {"a frame starts afresh",
       [](const ReaderMark& one, const ReaderMark&) {
         trace::DeadlinePassed(one, "no whole answer", 1000);
         // The sent frame clears what the reader had said, so the same deadline line is written
         // again afterwards. The second identical received line is written too.
         trace::FrameSent(one, kFrame, true);
         trace::DeadlinePassed(one, "no whole answer", 1000);
         trace::FrameReceived(one, kFrame);
         trace::FrameReceived(one, kFrame);
       },
       {R"(reader 1 \+\d+ ms deadline passed: no whole answer within 1000 ms)",
        R"(reader 1 \+\d+ ms sent 02 00 01 AA)",
        R"(reader 1 \+\d+ ms deadline passed: no whole answer within 1000 ms)",
        R"(reader 1 \+\d+ ms received 02 00 01 AA)", R"(reader 1 \+\d+ ms received 02 00 01 AA)"}},
      {"a failed write is no frame that went out",
       [](const ReaderMark& one, const ReaderMark&) {
         // A failed write shows as "not sent, the write failed" and clears nothing, so the second
         // identical line is counted.
         trace::FrameSent(one, kFrame, false);
         trace::FrameSent(one, kFrame, false);
       },
       {R"(reader 1 \+\d+ ms not sent, the write failed: 02 00 01 AA)"},
       {Told(1, 1), R"(reader 1 \+\d+ ms closed)", R"(reader 2 \+\d+ ms closed)"}},
      {"each reader says its own line once",
       [](const ReaderMark& one, const ReaderMark& two) {
         // Each reader keeps its own memory and count: each writes the line once, although the
         // other just said the same. Each count is told before that reader's own close.
         for (int i = 0; i < 2; ++i) {
           trace::Note(one, "not sent: the line hung up");
           trace::Note(two, "not sent: the line hung up");
         }
       },
       {R"(reader 1 \+\d+ ms not sent: the line hung up)",
        R"(reader 2 \+\d+ ms not sent: the line hung up)"},
       {Told(1, 1), R"(reader 1 \+\d+ ms closed)", Told(2, 1), R"(reader 2 \+\d+ ms closed)"}},
      {"a system error in a call on a reader is the reader's; outside any call, always written",
       [](const ReaderMark& one, const ReaderMark&) {
         for (int i = 0; i < 2; ++i) {
           // Within a ReaderCall on reader one, SystemError is counted as reader 1's repeat,
           // although its line carries no reader prefix. The open errors outside any call are both
           // written.
           const trace::ReaderCall call(one);
           trace::SystemError("poll", "errno", 5, "EIO", "hang-up");
         }
         for (int i = 0; i < 2; ++i) trace::SystemError("open", "errno", 2, "ENOENT", "not found");
       },
       {R"(system poll failed: errno 5 \(EIO\), taken as hang-up)",
        R"(system open failed: errno 2 \(ENOENT\), taken as not found)",
        R"(system open failed: errno 2 \(ENOENT\), taken as not found)"},
       {Told(1, 1), R"(reader 1 \+\d+ ms closed)", R"(reader 2 \+\d+ ms closed)"}},
      {"the ninth different line makes the first one new again",
       [](const ReaderMark& one, const ReaderMark&) {
         // After nine different lines, "a" is written again because it was pushed out, while "i"
         // is still held and so is counted.
         for (char c = 'a'; c <= 'i'; ++c) trace::Note(one, std::string(1, c));
         trace::Note(one, "a");
         trace::Note(one, "i");
       },
       {R"(reader 1 \+\d+ ms a)", R"(reader 1 \+\d+ ms b)", R"(reader 1 \+\d+ ms c)",
        R"(reader 1 \+\d+ ms d)", R"(reader 1 \+\d+ ms e)", R"(reader 1 \+\d+ ms f)",
        R"(reader 1 \+\d+ ms g)", R"(reader 1 \+\d+ ms h)", R"(reader 1 \+\d+ ms i)",
        R"(reader 1 \+\d+ ms a)"},
       {Told(1, 1), R"(reader 1 \+\d+ ms closed)", R"(reader 2 \+\d+ ms closed)"}},
  };
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes to a fresh TraceFile, so its lines are checked alone.
    const TraceFile trace;
    const trace::ReaderMark one = trace::MarkOpened(1);
    const trace::ReaderMark two = trace::MarkOpened(2);
    trace::Opened(one, "one");
    trace::Opened(two, "two");
    c.events(one, two);
    trace::Closed(one, true);
    trace::Closed(two, true);
    std::vector<std::string> patterns = {R"(reader 1 \+\d+ ms opened "one")",
                                         R"(reader 2 \+\d+ ms opened "two")"};
    patterns.insert(patterns.end(), c.lines.begin(), c.lines.end());
    patterns.insert(patterns.end(), c.closing.begin(), c.closing.end());
    // Lines are matched in order against the patterns.
    ExpectTraceLines(trace.Lines(), patterns);
  }
}

// A reader opened again under the same handle starts with nothing said.
TEST(TraceRepeats, AReaderOpenedAgainStartsAfresh) {
  const TraceFile trace;
  for (int round = 0; round < 2; ++round) {
    // After the close, the same handle 7 starts with nothing said, so the second round writes its
    // note again rather than counting it.
    const trace::ReaderMark reader = trace::MarkOpened(7);
    trace::Opened(reader, "seven");
    trace::Note(reader, "not sent: the line hung up");
    trace::Closed(reader, true);
  }
  const std::vector<std::string> once = {R"(reader 7 \+\d+ ms opened "seven")",
                                         R"(reader 7 \+\d+ ms not sent: the line hung up)",
                                         R"(reader 7 \+\d+ ms closed)"};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  ExpectTraceLines(trace.Lines(), twice);
}

// A reader pushed out of the 32 whose lines are counted has its count told
// then, and says its line again afterwards.
TEST(TraceRepeats, AReaderPushedOutByOthersHasItsCountToldThen) {
  const TraceFile trace;
  const trace::ReaderMark first = trace::MarkOpened(1);
  trace::Note(first, "not sent: the line hung up");
  // The second note is counted.
  trace::Note(first, "not sent: the line hung up");
  std::vector<std::string> patterns = {R"(reader 1 \+\d+ ms not sent: the line hung up)"};
  // 31 more fill the places; the 32nd pushes out the one that traced last
  // longest ago, reader 1.
  for (std::uint32_t other = 100; other < 132; ++other) {
    // The count is written just before the line of the reader that pushes reader 1 out, not at
    // reader 1's next line.
    if (other == 131) patterns.push_back(Told(1, 1));
    trace::Note(trace::MarkOpened(other), "other");
    patterns.push_back("reader " + std::to_string(other) + R"( \+\d+ ms other)");
  }
  // Once pushed out, reader 1 holds nothing, so the same note is written rather than counted.
  trace::Note(first, "not sent: the line hung up");
  patterns.push_back(R"(reader 1 \+\d+ ms not sent: the line hung up)");
  ExpectTraceLines(trace.Lines(), patterns);
}

}  // namespace
}  // namespace talven::testing
