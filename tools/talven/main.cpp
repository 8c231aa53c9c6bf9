// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include <iostream>
#include <string>
#include <vector>

#include "tools/talven/command.h"
#include "tools/talven/interrupts.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The handlers are installed before the command runs and restored when main returns, after
  // RunTalven has produced the exit status.
  const talven::tool::InterruptHandlers interrupts;
  return talven::tool::RunTalven(args, std::cout, std::cerr);
}
