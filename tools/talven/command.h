// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A talven command: its name, its help and its options, and the function
// that runs it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/talven/arguments.h"
#include "tools/talven/output.h"

namespace talven::tool {

struct Command {
  std::string_view name;
  std::string_view synopsis;            // the words after "talven"
  std::string_view summary;             // one line for the command list
  std::string_view details;             // the rest of --help
  std::span<const OptionSpec> options;  // besides --json and --help
  // Returns the exit status; throws ToolError for failures.
  int (*run)(const Arguments& args, Output& output);
};

// Every command, in the order of the help text.
std::span<const Command* const> AllCommands();

extern const Command kStatusCommand;
extern const Command kListCommand;
extern const Command kAtrCommand;
extern const Command kApduCommand;
extern const Command kScriptCommand;
extern const Command kDesCommand;
extern const Command kCardCommand;

// Options shared by the commands that talk to a card.
inline constexpr OptionSpec kTraceOption = {"trace", "",
                                            "print every call into the library with its times"};

// Runs talven with `args` (without the program name). The whole tool but
// the process: main() hands it the real streams.
int RunTalven(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace talven::tool
