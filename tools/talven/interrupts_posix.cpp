// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// SIGINT and SIGTERM, caught without SA_RESTART: a blocking read outside the
// library (a script from standard input) returns at once, and the library
// takes an interrupted wait as a short one and goes on to its deadline.
#include <signal.h>

#include "tools/talven/interrupts.h"

namespace talven::tool {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
struct sigaction previousActions[2];

extern "C" void OnStopSignal(int signal) {
  RequestInterrupt(signal);
}

}  // namespace

InterruptHandlers::InterruptHandlers() {
  ClearInterrupt();
  for (int i = 0; i < 2; ++i) {
    sigaction(kStopSignals[i], nullptr, &previousActions[i]);
    if (previousActions[i].sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(kStopSignals[i], &action, nullptr);
  }
}

InterruptHandlers::~InterruptHandlers() {
  for (int i = 0; i < 2; ++i) sigaction(kStopSignals[i], &previousActions[i], nullptr);
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "signal " + std::to_string(signal);
  }
}

}  // namespace talven::tool
