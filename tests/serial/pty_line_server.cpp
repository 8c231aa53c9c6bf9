// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The native far end of the Windows serial tests: serves simulated readers
// that follow the test line script on N pseudo-terminals, prints their
// device paths one a line, and serves until SIGTERM or SIGINT.
//
//   talven_pty_line_server 8
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "sim/posix/pty_reader_server.h"
#include "tests/serial/test_line_script.h"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1;
  // Blocked before the serving threads start, so that they inherit it.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  try {
    std::vector<std::unique_ptr<talven::sim::PtyReaderServer>> servers;
    for (int i = 0; i < count; ++i) {
      talven::sim::PtyReaderServer::Options options;
      options.script = talven::testing::TestLineScript();
      servers.push_back(std::make_unique<talven::sim::PtyReaderServer>(std::move(options)));
      std::printf("%s\n", servers.back()->DevicePath().c_str());
    }
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "talven_pty_line_server: %s\n", error.what());
    return 1;
  }
  return 0;
}
