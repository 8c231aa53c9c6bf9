// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The trace to a file that takes no more: a file size limit (RLIMIT_FSIZE,
// with SIGXFSZ ignored) makes a write stop short or fail, as a full file
// system does. A line that stops short is taken back whole and counted as
// dropped: the file holds whole lines only, and the next line that goes out
// starts a line of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/trace_file.h"
#include "trace/trace.h"

namespace talven::testing {
namespace {

// The process's file size limit, lowered on demand and put back at the end,
// with SIGXFSZ (which a write that starts at the limit raises) ignored
// meanwhile, or left to its default action, which ends the program.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(void (*signalAction)(int) = SIG_IGN) {
    ready_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
    struct sigaction action = {};
    action.sa_handler = signalAction;
    ::sigemptyset(&action.sa_mask);
    ready_ = ready_ && ::sigaction(SIGXFSZ, &action, &previous_) == 0;
  }
  ~FileSizeLimit() {
    Lift();
    ::sigaction(SIGXFSZ, &previous_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool Lower(std::uintmax_t bytes) {
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(bytes);
    return ready_ && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  void Lift() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  bool ready_ = false;
  rlimit saved_{};
  struct sigaction previous_ = {};
};

std::string Contents(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(TraceToAFile, ALineThatTheFileTakesOnlyPartOfIsTakenBackAndCounted) {
  using Size = std::uintmax_t;
  struct Case {
    const char* what;
    Size (*room)(Size line);  // after two whole lines
  };
  for (const Case& c : {
           Case{"no room at all", [](Size) { return Size{0}; }},
           Case{"room for one byte", [](Size) { return Size{1}; }},
           Case{"room for half a line", [](Size line) { return line / 2; }},
           Case{"room for all but its newline", [](Size line) { return line - 1; }},
       }) {
    SCOPED_TRACE(c.what);
    TraceFile trace;
    const std::filesystem::path path = trace.Directory() / "trace.log";
    FileSizeLimit limit;
    trace::OpenFailed("LINE1");
    const Size line = std::filesystem::file_size(path);  // every line here is as long
    const Size room = c.room(line);
    ASSERT_TRUE(limit.Lower(2 * line + room));
    trace::OpenFailed("LINE2");

    errno = EDOM;
    trace::OpenFailed("LOST1");
    trace::OpenFailed("LOST2");
    EXPECT_EQ(errno, EDOM) << "the trace changed errno";
    EXPECT_EQ(std::filesystem::file_size(path), 2 * line) << "a torn line stayed";

    // Room again: the count of what was lost comes first, on a line of its own.
    limit.Lift();
    trace::OpenFailed("LAST1");
    ExpectTraceLines(trace.Lines(), {R"(open "LINE1" failed)", R"(open "LINE2" failed)",
                                     "2 trace lines dropped: the output took no more at once",
                                     R"(open "LAST1" failed)"});
    EXPECT_TRUE(Contents(path).ends_with('\n'));
  }
}

// The signal at its default action, as in a shell after `ulimit -f`: the
// trace holds it around its writes, so the program lives on, and the file
// keeps whole lines only. In a child process, which the signal would end.
TEST(TraceToAFileDeathTest, TheFileSizeLimitSignalNeverEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const std::uintmax_t room : {0, 1, 20}) {
    SCOPED_TRACE(room);
    const auto writeAtTheLimit = [room] {
      TraceFile trace;
      const std::filesystem::path path = trace.Directory() / "trace.log";
      FileSizeLimit limit(SIG_DFL);
      trace::OpenFailed("LINE1");
      const std::uintmax_t line = std::filesystem::file_size(path);
      if (!limit.Lower(line + room)) std::_Exit(2);
      trace::OpenFailed("LOST1");
      trace::OpenFailed("LOST2");
      if (std::filesystem::file_size(path) != line) std::_Exit(3);
      limit.Lift();
      // A signal taken back is not delivered once the mask is restored.
      trace::OpenFailed("LAST1");
      std::_Exit(trace.Lines().size() == 3 ? 0 : 4);
    };
    EXPECT_EXIT(writeAtTheLimit(), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace talven::testing
