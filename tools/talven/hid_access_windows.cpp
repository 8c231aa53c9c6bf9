// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Windows gives every user access to HID readers: nothing to look for.
#include "tools/talven/hid_access.h"

namespace talven::tool {

std::vector<std::string> NodesWithoutAccess(std::uint16_t, std::uint16_t) {
  return {};
}

std::string NoAccessMessage(std::string_view node) {
  return std::string(node) + ": permission denied";
}

std::vector<std::string> NodesInUse(std::uint16_t, std::uint16_t) {
  return {};
}

std::string InUseMessage(std::string_view node) {
  return std::string(node) + ": in use by another program";
}

}  // namespace talven::tool
