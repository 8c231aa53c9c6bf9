// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/sim/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace talven::tool {
namespace {

// The empty handler only gives SIGCHLD a disposition other than ignore, so a child's end is still
// delivered; in the threads that block SIGCHLD, sigwait takes it instead of the handler.
void NoteChild(int) {}  // SIGCHLD must not be ignored for sigwait to see it

}  // namespace

// The handler is set before the mask is changed, and `previous_` keeps the caller's mask for the
// destructor and for the forked command.
StopSignals::StopSignals() {
  sigemptyset(&blocked_);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&blocked_, signal);
  struct sigaction action = {};
  action.sa_handler = NoteChild;
  sigaction(SIGCHLD, &action, nullptr);
  // Threads created after this call inherit the blocked set, which is why the object must exist
  // before the server starts its thread.
  pthread_sigmask(SIG_BLOCK, &blocked_, &previous_);
}

StopSignals::~StopSignals() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void StopSignals::WaitForStop() {
  for (;;) {
    int signal = 0;
    // SIGCHLD and failed waits are skipped, so only SIGINT, SIGTERM or SIGHUP end the wait.
    if (sigwait(&blocked_, &signal) == 0 && signal != SIGCHLD) return;
  }
}

std::vector<std::string> WithPort(std::vector<std::string> command, const std::string& port) {
  static constexpr std::string_view kMark = "{port}";
  for (std::string& word : command) {
    // The search resumes past the inserted port, so a port path containing "{port}" is never
    // replaced again; "a={port}:{port}" with "/dev/pts/3" becomes "a=/dev/pts/3:/dev/pts/3".
    for (std::size_t at = word.find(kMark); at != std::string::npos;
         at = word.find(kMark, at + port.size())) {
      word.replace(at, kMark.size(), port);
    }
  }
  return command;
}

int StopSignals::Run(const std::vector<std::string>& command, const std::string& port) {
  std::vector<std::string> words = WithPort(command, port);
  // The `char*` entries point into `words`, which must outlive execvp.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // Flushing before fork keeps buffered output from being written by both processes.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "talven-sim: cannot start %s: %s\n", argv[0], std::strerror(errno));
    return 127;
  }
  if (child == 0) {
    // The command gets the signal mask talven-sim was started with, and none
    // of the simulator's descriptors.
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    // Descriptors 0 to 2 stay, so the command shares the simulator's terminal streams.
    closefrom(3);
    execvp(argv[0], argv.data());
    // execvp returns only when it fails.
    std::fprintf(stderr, "talven-sim: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  for (;;) {
    int signal = 0;
    if (sigwait(&blocked_, &signal) != 0) continue;
    if (signal != SIGCHLD) {
      // A stop signal is passed on, and the loop keeps waiting, so the returned status is the
      // command's own.
      kill(child, signal);
      continue;
    }
    int status = 0;
    const pid_t ended = waitpid(child, &status, WNOHANG);
    // With WNOHANG, a SIGCHLD for a child that has not ended yields no pid for it, and the wait
    // goes on.
    if (ended != child) continue;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A stopped child is neither exited nor signaled, so the loop continues.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  }
}

}  // namespace talven::tool
