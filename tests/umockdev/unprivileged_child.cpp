#include "tests/umockdev/unprivileged_child.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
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
  ChildResult result;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::array<int, 2> pipe{-1, -1};
  if (::pipe2(pipe.data(), O_CLOEXEC) != 0) return result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only calls that are safe after fork() in a threaded process.
    ::dup2(pipe[1], STDOUT_FILENO);
    ::dup2(pipe[1], STDERR_FILENO);
    if (uid && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(*uid) != 0)) {
      ::_exit(126);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipe[1]);
  std::array<char, 4096> chunk;
  for (;;) {
    const ssize_t n = ::read(pipe[0], chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(chunk.data(), static_cast<std::size_t>(n));
  }
  ::close(pipe[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace

ChildResult RunProgram(const std::vector<std::string>& argv) {
  return RunAs(argv, std::nullopt, 0);
}

UnprivilegedChild::UnprivilegedChild(ReaderTestbed& testbed) : testbed_(testbed) {
  if (::geteuid() != 0) return;
  const passwd* nobody = ::getpwnam("nobody");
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
  const ChildResult probe = Run({Self(), "--probe"});
  if (probe.exitCode != 0 || probe.output != "probe\n") {
    reason_ =
        "running as root, and the test program does not run as \"nobody\" here: " + probe.output;
  }
}

void UnprivilegedChild::AllowNode(int node) {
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
  OpenIoctlSockets();
  return RunAs(argv, uid_, gid_);
}

void UnprivilegedChild::OpenIoctlSockets() const {
  // umockdev's preload connects to a node's ioctl socket on every open() of
  // the node, a failed one too, and ends the program when it cannot.
  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::recursive_directory_iterator it(testbed_.Root() + "/ioctl", error), end;
       !error && it != end; it.increment(error)) {
    if (it->is_socket()) fs::permissions(it->path(), fs::perms::all, fs::perm_options::add, error);
  }
}

std::string UnprivilegedChild::Self() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

}  // namespace talven::testing
