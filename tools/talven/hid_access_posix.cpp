// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The readers' hidraw nodes, found as the library finds them: each entry of
// sysfs's hidraw class, whose HID device states its IDs in its uevent file
// (HID_ID=0003:0000VVVV:0000PPPP); the node is /dev/<entry>.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "tools/talven/hid_access.h"

namespace talven::tool {
namespace {

bool HasIds(const std::filesystem::path& uevent, std::uint16_t vendorId, std::uint16_t productId) {
  std::ifstream file(uevent);
  std::string line;
  while (std::getline(file, line)) {
    unsigned bus = 0, vendor = 0, product = 0;
    if (std::sscanf(line.c_str(), "HID_ID=%x:%x:%x", &bus, &vendor, &product) == 3) {
      return vendor == vendorId && product == productId;
    }
  }
  return false;
}

// The nodes of the attached readers with these IDs for which `test` holds.
template <typename Test>
std::vector<std::string> NodesWhere(std::uint16_t vendorId, std::uint16_t productId, Test test) {
  std::vector<std::string> nodes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/hidraw", error)) {
    if (!HasIds(entry.path() / "device" / "uevent", vendorId, productId)) continue;
    std::string node = "/dev/" + entry.path().filename().string();
    if (test(node)) nodes.push_back(std::move(node));
  }
  return nodes;
}

}  // namespace

std::vector<std::string> NodesWithoutAccess(std::uint16_t vendorId, std::uint16_t productId) {
  return NodesWhere(vendorId, productId, [](const std::string& node) {
    return ::access(node.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM);
  });
}

std::vector<std::string> NodesInUse(std::uint16_t vendorId, std::uint16_t productId) {
  return NodesWhere(vendorId, productId, [](const std::string& node) {
    // The claim the library makes, asked for without waiting and given back
    // at once: refused means another open file holds it.
    const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
  });
}

std::string InUseMessage(std::string_view node) {
  return std::string(node) +
         ": in use by another program (pcscd, or another application); stop it, or use the "
         "reader through PC/SC";
}

std::string NoAccessMessage(std::string_view node) {
  return std::string(node) + ": permission denied; the udev rule " + std::string(kUdevRule) +
         " gives the user at the seat access (see README, \"HID readers\")";
}

}  // namespace talven::tool
