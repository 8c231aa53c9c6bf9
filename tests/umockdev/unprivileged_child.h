// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Programs run as a user whom a device node's permissions bind: this user, or
// "nobody" when the tests run as root (root opens any node whatever its mode).
// They run in the testbed: they inherit the preload and UMOCKDEV_DIR.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/umockdev/reader_testbed.h"

namespace talven::testing {

struct ChildResult {
  int exitCode = -1;   // -1: did not exit normally
  std::string output;  // stdout and stderr together
};

// Runs a program in the testbed as this user and collects what it prints.
ChildResult RunProgram(const std::vector<std::string>& argv);

// A program that runs beside the test, as this user and in the testbed: the
// lines it prints (stdout and stderr) come in, its stdin takes lines. Killed
// on destruction if it still runs.
class RunningProgram {
 public:
  explicit RunningProgram(const std::vector<std::string>& argv);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // The next line the program prints, or false at its end or after `limit`.
  bool NextLine(std::string& line, std::chrono::steady_clock::time_point limit);
  void Answer(const std::string& line);
  // Closes its stdin, which a program that reads it takes as the end.
  void CloseInput();
  // The program's exit status, -1 when it did not exit.
  int Wait();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
};

class UnprivilegedChild {
 public:
  explicit UnprivilegedChild(ReaderTestbed& testbed);

  // Whether programs can run so here; if not, Reason says why.
  bool Usable() const { return reason_.empty(); }
  const std::string& Reason() const { return reason_; }

  // Takes every permission off the node, as a system without a rule for the
  // device leaves it to root alone.
  void ForbidNode(int node);
  // Lets everyone read and write the node, as a rule that grants access does.
  void AllowNode(int node);
  ChildResult Run(const std::vector<std::string>& argv) const;

  // The test program itself, which runs single calls for the child side.
  static std::string Self();

 private:
  void OpenIoctlSockets() const;

  ReaderTestbed& testbed_;
  bool dropPrivileges_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::string reason_;
};

}  // namespace talven::testing
