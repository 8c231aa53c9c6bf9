// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The trace on a standard error that stops taking its lines: a pipe that is
// full drops lines and counts them, and a pipe whose reader left raises no
// SIGPIPE in the program. Standard error is swapped for the pipe inside the
// test process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/trace_file.h"
#include "trace/trace.h"

namespace talven::testing {
namespace {

// A pipe in place of standard error for the object's lifetime (its own
// standard error back afterwards), and the trace writing to it.
class PipeAsStandardError {
 public:
  PipeAsStandardError() {
    if (::pipe2(ends_.data(), O_CLOEXEC) != 0) return;
    ::fcntl(ends_[0], F_SETPIPE_SZ, 16384);  // four pages: soon full
    ::fcntl(ends_[0], F_SETFL, O_NONBLOCK);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(ends_[1], STDERR_FILENO);
    ::close(ends_[1]);
    trace::testing::UseSetting("stderr");
  }
  ~PipeAsStandardError() {
    trace::testing::UseSetting(nullptr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    if (ends_[0] >= 0) ::close(ends_[0]);
  }
  PipeAsStandardError(const PipeAsStandardError&) = delete;
  PipeAsStandardError& operator=(const PipeAsStandardError&) = delete;

  bool Ready() const { return saved_ >= 0; }
  // Everything waiting in the pipe.
  std::string Drain() {
    std::string text;
    std::array<char, 4096> buffer;
    for (ssize_t n; (n = ::read(ends_[0], buffer.data(), buffer.size())) > 0;) {
      text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return text;
  }
  void CloseReader() {
    ::close(ends_[0]);
    ends_[0] = -1;
  }

 private:
  std::array<int, 2> ends_ = {-1, -1};
  int saved_ = -1;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(TraceOnStandardError, AFullPipeDropsWholeLinesAndCountsThem) {
  PipeAsStandardError pipe;
  ASSERT_TRUE(pipe.Ready());
  constexpr int kLines = 600;  // about 42 KB, more than the pipe holds
  for (int i = 0; i < kLines; ++i) trace::OpenFailed("NAME");
  const std::string kept = pipe.Drain();
  ASSERT_TRUE(kept.ends_with('\n'));
  const std::vector<std::string> keptLines = Lines(kept);
  ASSERT_GT(keptLines.size(), 0u);
  ASSERT_LT(keptLines.size(), static_cast<std::size_t>(kLines));
  for (const std::string& line : keptLines) {
    EXPECT_TRUE(std::regex_match(line, std::regex(kTraceStamp + R"(open "NAME" failed)"))) << line;
  }
  // Room again: the count of what was lost comes first.
  trace::OpenFailed("LAST");
  const std::size_t dropped = kLines - keptLines.size();
  ExpectTraceLines(
      Lines(pipe.Drain()),
      {std::to_string(dropped) + " trace lines dropped: the output took no more at once",
       R"(open "LAST" failed)"});
}

std::atomic<int> g_pipeSignals{0};
extern "C" void CountPipeSignal(int) {
  g_pipeSignals.fetch_add(1);
}

TEST(TraceOnStandardError, APipeWhoseReaderLeftRaisesNoSignal) {
  struct sigaction counting = {}, previous = {};
  counting.sa_handler = CountPipeSignal;
  ::sigemptyset(&counting.sa_mask);
  ::sigaction(SIGPIPE, &counting, &previous);
  sigset_t maskBefore;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore);
  {
    PipeAsStandardError pipe;
    ASSERT_TRUE(pipe.Ready());
    pipe.CloseReader();
    for (int i = 0; i < 3; ++i) trace::OpenFailed("NAME");
  }
  sigset_t maskAfter, pending;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter);
  ::sigpending(&pending);
  ::sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(g_pipeSignals.load(), 0);
  EXPECT_EQ(::sigismember(&pending, SIGPIPE), 0);
  EXPECT_EQ(::sigismember(&maskAfter, SIGPIPE), ::sigismember(&maskBefore, SIGPIPE));
}

}  // namespace
}  // namespace talven::testing
