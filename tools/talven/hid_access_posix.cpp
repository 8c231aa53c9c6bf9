// The readers' hidraw nodes, found as the library finds them: each entry of
// sysfs's hidraw class, whose HID device states its IDs in its uevent file
// (HID_ID=0003:0000VVVV:0000PPPP); the node is /dev/<entry>.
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

}  // namespace

std::vector<std::string> NodesWithoutAccess(std::uint16_t vendorId, std::uint16_t productId) {
  std::vector<std::string> nodes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/hidraw", error)) {
    if (!HasIds(entry.path() / "device" / "uevent", vendorId, productId)) continue;
    const std::string node = "/dev/" + entry.path().filename().string();
    if (::access(node.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM)) {
      nodes.push_back(node);
    }
  }
  return nodes;
}

std::string NoAccessMessage(std::string_view node) {
  return std::string(node) + ": permission denied; the udev rule " + std::string(kUdevRule) +
         " gives the user at the seat access (see README, \"HID readers\")";
}

}  // namespace talven::tool
