// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// --link PATH: a symbolic link to the simulated reader's port for as long as
// the simulator runs.
#pragma once

#include <string>

namespace talven::tool {

class PortLink {
 public:
  // Makes `link` point to `port`. Throws ToolError when the link cannot be
  // made, and when anything exists at `link` (a link left by a simulator
  // that was killed included: what talven-sim did not make, it never removes).
  PortLink(std::string link, const std::string& port);
  // Removes the link if it still points to the port.
  ~PortLink();
  PortLink(const PortLink&) = delete;
  PortLink& operator=(const PortLink&) = delete;

 private:
  std::string link_;
  std::string port_;
};

}  // namespace talven::tool
