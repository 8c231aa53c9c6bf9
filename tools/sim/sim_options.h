// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The command line of talven-sim.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/simulated_card_reader.h"

namespace talven::tool {

struct SimOptions {
  sim::CardOptions card;
  std::uint32_t answerDelayMs = 0;
  std::optional<std::size_t> muteAfter;  // answers only this many command frames
  bool trace = false;
  std::string link;                  // empty: no symbolic link
  std::vector<std::string> command;  // empty: serve until interrupted
  bool help = false;
  bool version = false;
};

// Throws ToolError (exit status 2) for a command line it does not take.
SimOptions ParseSimOptions(std::span<const std::string> args);

extern const char* const kSimUsage;

}  // namespace talven::tool
