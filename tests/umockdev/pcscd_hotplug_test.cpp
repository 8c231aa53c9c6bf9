// pcscd with the driver's USB bundle, in a testbed of emulated readers:
// tests/pcsc/pcscd_hotplug_test.py runs pcscd and pyscard, and asks this side
// to unplug a reader and to plug one in again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

#include "reader/reader_models.h"
#include "tests/umockdev/reader_testbed.h"

namespace talven::testing {
namespace {

constexpr int kSkipped = 77;

// The script as a child process whose stdout lines come in and whose stdin
// takes the answers.
class Script {
 public:
  explicit Script(const std::vector<std::string>& argv) {
    std::array<int, 2> toChild{-1, -1}, fromChild{-1, -1};
    if (::pipe2(toChild.data(), O_CLOEXEC) != 0 || ::pipe2(fromChild.data(), O_CLOEXEC) != 0) {
      return;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(toChild[0], STDIN_FILENO);
      ::dup2(fromChild[1], STDOUT_FILENO);
      ::dup2(fromChild[1], STDERR_FILENO);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
  }
  ~Script() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // The next line the script prints, or false at its end or after `limit`.
  bool NextLine(std::string& line, std::chrono::steady_clock::time_point limit) {
    for (;;) {
      if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
        line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            limit - std::chrono::steady_clock::now())
                            .count();
      pollfd waiting{out_, POLLIN, 0};
      if (left <= 0 || ::poll(&waiting, 1, static_cast<int>(left)) <= 0) return false;
      std::array<char, 1024> chunk;
      const ssize_t n = ::read(out_, chunk.data(), chunk.size());
      if (n <= 0) return false;
      pending_.append(chunk.data(), static_cast<std::size_t>(n));
    }
  }
  void Answer(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(in_, text.data(), text.size());
  }
  // The script's exit status, -1 when it did not exit.
  int Wait() {
    int status = 0;
    const pid_t pid = pid_;
    pid_ = -1;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
};

TEST(PcscdHotplug, ReadersComeAndGoWithTheirDevices) {
  const char* bundle = std::getenv("TALVEN_PCSC_BUNDLE");
  const char* script = std::getenv("TALVEN_PCSCD_HOTPLUG_SCRIPT");
  if (bundle == nullptr || script == nullptr) {
    GTEST_SKIP() << "no driver bundle that pcscd can load in this build (TALVEN_PCSC_BUNDLE)";
  }
  ReaderTestbed testbed;
  testbed.AddReader(models::ProductIdOf("QBX"), 0);
  testbed.AddReader(models::ProductIdOf("TR750"), 1);

  Script run({"/usr/bin/python3", script, bundle});
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::string log;
  for (std::string line; run.NextLine(line, limit);) {
    std::istringstream words(line);
    std::string verb;
    int node = -1;
    words >> verb;
    if (verb == "frames" && words >> node) {
      run.Answer("ok " + std::to_string(testbed.Device(node).Frames().size()));
    } else if (verb == "unplug" && words >> node) {
      testbed.Unplug(node);
      run.Answer("ok");
    } else if (unsigned product = 0;
               verb == "plug" && words >> std::hex >> product >> std::dec >> node) {
      // As after a real plug-in, the node comes a moment after the interface
      // that pcscd reacts to.
      testbed.AddReader(static_cast<std::uint16_t>(product), node, std::chrono::milliseconds(300));
      run.Answer("ok");
    } else {
      log += line + "\n";
    }
  }
  const int status = run.Wait();
  if (status == kSkipped) GTEST_SKIP() << log;
  EXPECT_EQ(status, 0) << log;
}

}  // namespace
}  // namespace talven::testing
