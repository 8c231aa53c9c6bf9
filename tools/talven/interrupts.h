// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Stop requests from outside: SIGINT and SIGTERM, or Ctrl-C and Ctrl-Break
// in a Windows console. The handler only records the request. The command
// sees it at its next safe point, between two calls into the library (a call
// under way ends by itself within the library's own time limits), and ends
// there: the reader is closed, the output so far is completed, and the exit
// status is 128 + the signal. One implementation per system:
// interrupts_posix.cpp, interrupts_windows.cpp.
#pragma once

#include <string>

#include "tools/talven/errors.h"

namespace talven::tool {

// Installs the handlers for as long as it lives, and forgets earlier
// requests. POSIX: a signal that was ignored when talven started stays
// ignored (a background job of a shell without job control ignores SIGINT).
class InterruptHandlers {
 public:
  InterruptHandlers();
  ~InterruptHandlers();
  InterruptHandlers(const InterruptHandlers&) = delete;
  InterruptHandlers& operator=(const InterruptHandlers&) = delete;
};

// The signal of the first stop request, or 0.
int PendingInterrupt();

// Records a stop request as the handler does (safe in a signal handler).
void RequestInterrupt(int signal);
// Forgets the request.
void ClearInterrupt();

// "SIGINT", "SIGTERM", or "signal N".
std::string SignalName(int signal);

// The failure that a stop request ends a command with.
class Interrupted : public ToolError {
 public:
  explicit Interrupted(int signal)
      : ToolError(128 + signal, "interrupted by " + SignalName(signal)), signal_(signal) {}
  int Signal() const { return signal_; }

 private:
  int signal_;
};

// A safe point: throws Interrupted when a stop request is pending.
inline void StopIfInterrupted() {
  if (const int signal = PendingInterrupt()) throw Interrupted(signal);
}

}  // namespace talven::tool
