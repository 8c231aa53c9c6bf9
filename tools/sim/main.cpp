// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// talven-sim: the simulated card reader on a pseudo-terminal.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "sim/posix/pty_reader_server.h"
#include "tools/sim/child_process.h"
#include "tools/sim/frame_trace.h"
#include "tools/sim/port_link.h"
#include "tools/sim/sim_options.h"
#include "tools/talven/errors.h"
#include "tools/talven/version.h"

namespace talven::tool {
namespace {

sim::PtyReaderServer::Options ServerOptions(const SimOptions& options, FrameTrace* trace) {
  sim::PtyReaderServer::Options server;
  server.card = options.card;
  server.answerDelayMs = options.answerDelayMs;
  // Without --trace and --mute-after no script is installed, and the server answers unchanged.
  if (trace || options.muteAfter) {
    server.script = [trace, muteAfter = options.muteAfter](std::size_t index,
                                                           std::span<const std::uint8_t> frame,
                                                           sim::LineAnswer& answer) {
      // `muteAfter &&` tests the optional for a value, so --mute-after 0 mutes every frame; with
      // 2, each frame whose index is 2 or more gets an empty answer.
      const bool mute = muteAfter && index >= *muteAfter;
      if (mute) answer.bytes.clear();
      if (!trace) return;
      // The command frame is traced before its answer, so each pair reads in order.
      trace->Frame(">", frame);
      if (mute) {
        trace->Frame("<", answer.bytes, "muted: no answer");
      } else {
        trace->Frame("<", answer.bytes,
                     answer.delayMs ? "after " + std::to_string(answer.delayMs) + " ms" : "");
      }
    };
  }
  return server;
}

int RunSim(const std::vector<std::string>& args) {
  const SimOptions options = ParseSimOptions(args);
  if (options.help) {
    std::cout << kSimUsage;
    return kExitOk;
  }
  if (options.version) {
    PrintVersion(std::cout, "talven-sim");
    return kExitOk;
  }
  StopSignals signals;  // before the server's thread starts, so that it inherits the mask
  std::optional<FrameTrace> trace;
  if (options.trace) trace.emplace(std::cerr);
  std::unique_ptr<sim::PtyReaderServer> server;
  try {
    // A pointer to the optional's value is captured, so `trace` must outlive the server; it is
    // declared before it and destroyed after it.
    server =
        std::make_unique<sim::PtyReaderServer>(ServerOptions(options, trace ? &*trace : nullptr));
  } catch (const std::system_error& error) {
    // Turning the system error into Failure lets main report it as a tool error instead of an
    // internal error with status 70.
    throw Failure(std::string("no pseudo-terminal: ") + error.what());
  }
  const std::string& port = server->DevicePath();
  std::optional<PortLink> link;
  // The link is made only once the port exists, and, being declared after the server, it is
  // removed before the port goes away.
  if (!options.link.empty()) link.emplace(options.link, port);

  // On return the link, server, trace and signal mask are undone in reverse order.
  if (!options.command.empty()) return signals.Run(options.command, port);

  // std::endl flushes, so a program reading standard output gets the path before the simulator
  // blocks.
  std::cout << port << std::endl;
  std::cerr << "talven-sim: a simulated card reader answers on " << port
            << (options.link.empty() ? "" : " (" + options.link + ")") << "; Ctrl-C stops it\n";
  signals.WaitForStop();
  return kExitOk;
}

}  // namespace
}  // namespace talven::tool

int main(int argc, char** argv) {
  using namespace talven::tool;
  try {
    // argv[0] is left out, so the parser sees only the options and the command.
    return RunSim(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const ToolError& error) {
    std::cerr << "talven-sim: " << error.what()
              << (error.PointToHelp() ? " (see \"talven-sim --help\")" : "") << '\n';
    return error.ExitCode();
  } catch (const std::exception& error) {
    std::cerr << "talven-sim: internal error: " << error.what() << '\n';
    // Any other exception means a fault in talven-sim itself, reported with status 70.
    return 70;
  }
}
