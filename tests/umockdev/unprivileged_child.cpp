// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tests/umockdev/unprivileged_child.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

namespace talven::testing {
namespace {

// Runs the program, as the user `uid` when it is set.
ChildResult RunAs(const std::vector<std::string>& argv, std::optional<uid_t> uid, gid_t gid) {
  // When the pipe cannot be made, the result keeps exitCode -1 and empty output.
  ChildResult result;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::array<int, 2> pipe{-1, -1};
  // O_CLOEXEC closes both pipe ends in the child at execv; only the dup2 copies on stdout and
  // stderr stay open there.
  if (::pipe2(pipe.data(), O_CLOEXEC) != 0) return result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only calls that are safe after fork() in a threaded process.
    ::dup2(pipe[1], STDOUT_FILENO);
    ::dup2(pipe[1], STDERR_FILENO);
    // setgroups and setgid must come before setuid: once the uid is dropped, the groups can no
    // longer be changed. Exit code 126 marks a failed drop, 127 a failed execv.
    if (uid && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(*uid) != 0)) {
      ::_exit(126);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipe[1]);
  std::array<char, 4096> chunk;
  // Reads until end of file, which comes only when every copy of the write end is closed, so the
  // parent's own copy is closed first.
  for (;;) {
    const ssize_t n = ::read(pipe[0], chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(chunk.data(), static_cast<std::size_t>(n));
  }
  ::close(pipe[0]);
  int status = 0;
  // The child is reaped only after its output is drained; waiting first could block forever on a
  // child stuck writing to a full pipe.
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace

ChildResult RunProgram(const std::vector<std::string>& argv) {
  return RunAs(argv, std::nullopt, 0);
}

RunningProgram::RunningProgram(const std::vector<std::string>& argv) {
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

// Closing stdin first lets a program that reads it end by itself; after Wait, pid_ is -1 and
// nothing is killed.
RunningProgram::~RunningProgram() {
  CloseInput();
  if (out_ >= 0) ::close(out_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// A buffered complete line is handed out first; text after the last newline stays in pending_ and
// is never returned at end of file.
bool RunningProgram::NextLine(std::string& line, std::chrono::steady_clock::time_point limit) {
  for (;;) {
    if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    // The time left is worked out again each round, so all the polls together end at `limit`; e.g.
    // 500 ms ahead with 200 ms spent leaves a poll of at most 300 ms.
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

void RunningProgram::Answer(const std::string& line) {
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t written = ::write(in_, text.data(), text.size());
}

void RunningProgram::CloseInput() {
  if (in_ >= 0) ::close(in_);
  // Setting -1 makes a later call, as from the destructor, do nothing.
  in_ = -1;
}

int RunningProgram::Wait() {
  int status = 0;
  const pid_t pid = pid_;
  // pid_ is cleared before waiting, so the destructor neither kills nor waits for a reaped
  // process.
  pid_ = -1;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

UnprivilegedChild::UnprivilegedChild(ReaderTestbed& testbed) : testbed_(testbed) {
  // Not root: modes already bind this user, so programs run unchanged and reason_ stays empty.
  if (::geteuid() != 0) return;
  const passwd* nobody = ::getpwnam("nobody");
  // A "nobody" with uid 0 would be root again, which no node mode binds.
  if (nobody == nullptr || nobody->pw_uid == 0) {
    reason_ = "running as root, and there is no user \"nobody\" to run the program as";
    return;
  }
  dropPrivileges_ = true;
  uid_ = nobody->pw_uid;
  gid_ = nobody->pw_gid;
  // The testbed's root is private to its maker; the child must read sysfs in it.
  std::error_code ignored;
  std::filesystem::permissions(testbed_.Root(), std::filesystem::perms(0755),
                               std::filesystem::perm_options::replace, ignored);
  // The test program itself runs as "nobody" and must print exactly "probe\n" and exit 0; anything
  // else becomes the reason and makes Usable false.
  const ChildResult probe = Run({Self(), "--probe"});
  if (probe.exitCode != 0 || probe.output != "probe\n") {
    reason_ =
        "running as root, and the test program does not run as \"nobody\" here: " + probe.output;
  }
}

void UnprivilegedChild::AllowNode(int node) {
  // Setting permissions follows the link, so the mode lands on the pty's terminal side.
  std::filesystem::permissions(testbed_.NodeFile(node), std::filesystem::perms(0666),
                               std::filesystem::perm_options::replace);
}

void UnprivilegedChild::ForbidNode(int node) {
  // The node is a link to the pty's terminal side: that takes the mode.
  std::filesystem::permissions(testbed_.NodeFile(node), std::filesystem::perms::none,
                               std::filesystem::perm_options::replace);
}

ChildResult UnprivilegedChild::Run(const std::vector<std::string>& argv) const {
  if (!dropPrivileges_) return RunProgram(argv);
  // Each run first opens the testbed's ioctl sockets to everyone, so "nobody" can connect to them.
  OpenIoctlSockets();
  return RunAs(argv, uid_, gid_);
}

void UnprivilegedChild::OpenIoctlSockets() const {
  // umockdev's preload connects to a node's ioctl socket on every open() of
  // the node, a failed one too, and ends the program when it cannot.
  namespace fs = std::filesystem;
  std::error_code error;
  // Any error ends the walk without a report; with no ioctl directory nothing changes.
  for (fs::recursive_directory_iterator it(testbed_.Root() + "/ioctl", error), end;
       !error && it != end; it.increment(error)) {
    // perm_options::add keeps the bits already set and adds read, write and execute for everyone.
    if (it->is_socket()) fs::permissions(it->path(), fs::perms::all, fs::perm_options::add, error);
  }
}

std::string UnprivilegedChild::Self() {
  std::error_code error;
  // An empty string when the link cannot be read.
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

}  // namespace talven::testing
