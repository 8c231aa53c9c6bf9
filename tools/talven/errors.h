// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// How the tool reports what went wrong: a message for people and the exit
// status that goes with it. Thrown inside the tool, caught once in main.
#pragma once

#include <stdexcept>
#include <string>

namespace talven::tool {

// Exit statuses of talven.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the library, reader or card reported a failure
inline constexpr int kExitUsage = 2;    // bad command line or bad input

class ToolError : public std::runtime_error {
 public:
  ToolError(int exitCode, const std::string& message, bool pointToHelp = false)
      : std::runtime_error(message), exitCode_(exitCode), pointToHelp_(pointToHelp) {}
  int ExitCode() const { return exitCode_; }
  // The command was called wrongly: its --help says how to call it.
  bool PointToHelp() const { return pointToHelp_; }

 private:
  int exitCode_;
  bool pointToHelp_;
};

// A command line the command does not take.
inline ToolError UsageError(const std::string& message) {
  return {kExitUsage, message, true};
}

// Bad input from the user: a malformed argument, file or script line.
inline ToolError InputError(const std::string& message) {
  return {kExitUsage, message};
}
// The library, the reader or the card answered with a failure.
inline ToolError Failure(const std::string& message) {
  return {kExitFailure, message};
}

}  // namespace talven::tool
