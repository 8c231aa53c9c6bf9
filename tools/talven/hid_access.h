// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Whether this user may open an attached USB reader's device node: the
// library only says that opening failed, so `talven` looks for itself when a
// reader is present. One implementation per system: hid_access_posix.cpp
// (hidraw nodes found through sysfs), hid_access_windows.cpp (none).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/talven/output.h"
#include "tools/talven/reader_names.h"

namespace talven::tool {

// The device nodes of the attached readers with these IDs that this user may
// not open for reading and writing.
std::vector<std::string> NodesWithoutAccess(std::uint16_t vendorId, std::uint16_t productId);

// What to say about such a node: the reason and the remedy.
std::string NoAccessMessage(std::string_view node);

// The device nodes of the attached readers with these IDs that another
// program holds (the library claims a node while a reader is open on it:
// pcscd, say, or another application).
std::vector<std::string> NodesInUse(std::uint16_t vendorId, std::uint16_t productId);

// What to say about a node in use: the reason and the remedy.
std::string InUseMessage(std::string_view node);

// For a model that is present: says which of its nodes this user may not
// open, each on a line of text after `indent`, and in the JSON entry
// ("access": "permission denied", "denied_nodes"). Says nothing otherwise.
void ReportNodesWithoutAccess(const HidModel& model, Json& entry, Output& output,
                              std::string_view indent);

// The udev rule that gives the user at the seat the readers' nodes.
inline constexpr std::string_view kUdevRule = "lib/udev/rules.d/60-talvenreader.rules";

}  // namespace talven::tool
