// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// How talven-sim waits: for a signal that stops it, or for the command it
// runs. Signals are taken synchronously (sigwait), so that the simulator's
// own thread is never interrupted and the link is always removed.
#pragma once

#include <signal.h>

#include <string>
#include <vector>

namespace talven::tool {

class StopSignals {
 public:
  // Blocks SIGINT, SIGTERM, SIGHUP and SIGCHLD in the calling thread and in
  // the threads it starts from now on. Make it before the simulator.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Waits for SIGINT, SIGTERM or SIGHUP.
  void WaitForStop();

  // Runs `command` with every "{port}" in its words replaced by `port`, and
  // waits for it; stop signals are passed on to it. Returns its exit status
  // (128 + the signal that ended it; 127 when it cannot be started).
  int Run(const std::vector<std::string>& command, const std::string& port);

 private:
  sigset_t blocked_;
  sigset_t previous_;
};

// The words of `command` with every "{port}" replaced by `port`.
std::vector<std::string> WithPort(std::vector<std::string> command, const std::string& port);

}  // namespace talven::tool
