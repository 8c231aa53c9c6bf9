// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Ctrl-C and Ctrl-Break in a console: the handler runs on a thread of its
// own that the system starts, records the request and returns at once, so
// the command goes on to its next safe point. Closing the console window,
// logging off and shutting down are left to the system, which ends the
// process; Windows then closes its handles, a serial port among them.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <csignal>

#include "tools/talven/interrupts.h"

namespace talven::tool {
namespace {

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      RequestInterrupt(SIGINT);
      return TRUE;
    case CTRL_BREAK_EVENT:
      RequestInterrupt(SIGBREAK);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

InterruptHandlers::InterruptHandlers() {
  ClearInterrupt();
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

InterruptHandlers::~InterruptHandlers() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGBREAK:
      return "SIGBREAK";
    default:
      return "signal " + std::to_string(signal);
  }
}

}  // namespace talven::tool
