// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The checks of the programs that run beside a stub Hid.dll: each one that
// fails is printed, and the program ends with one summary line.
#pragma once

#include <cstdio>
#include <string>

class StubChecks {
 public:
  void operator()(bool ok, const std::string& what) {
    if (ok) return;
    std::printf("FAILED: %s\n", what.c_str());
    ++failures_;
  }

  // Prints the summary; the program's exit status.
  int Finish() const {
    std::printf("%d passed, %d failed\n", failures_ == 0 ? 1 : 0, failures_ == 0 ? 0 : 1);
    return failures_ == 0 ? 0 : 1;
  }

 private:
  int failures_ = 0;
};
