// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/sim/port_link.h"

#include <filesystem>
#include <system_error>

#include "tools/talven/errors.h"

namespace talven::tool {

namespace fs = std::filesystem;

PortLink::PortLink(std::string link, const std::string& port)
    : link_(std::move(link)), port_(port) {
  // symlink(2) makes the link only where nothing is: what is there stays.
  std::error_code error;
  fs::create_symlink(port_, link_, error);
  if (error == std::errc::file_exists) {
    throw InputError("--link: \"" + link_ + "\" exists; talven-sim makes a new link only");
  }
  if (error) throw Failure("--link: cannot make \"" + link_ + "\": " + error.message());
}

PortLink::~PortLink() {
  std::error_code error;
  if (fs::read_symlink(link_, error) == fs::path(port_) && !error) fs::remove(link_, error);
}

}  // namespace talven::tool
