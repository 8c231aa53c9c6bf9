// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Listing HID devices through sysfs: the hidraw class lists every hidraw
// node, and each node's HID device states its bus, vendor and product in its
// uevent file (HID_ID=0003:0000VVVV:0000PPPP). A device on USB sits under
// its USB interface (bInterfaceNumber), under the USB device (busnum,
// devnum): where it sits on the USB.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/linux/system_state.h"
#include "platform/posix/posix_support.h"

namespace talven::platform {
namespace {

constexpr std::string_view kNodePrefix = "hidraw";

std::string ClassDirectory(const linux_os::HidState& hid) {
  return hid.sysfsRoot + "/class/hidraw";
}

// The number of a "hidrawN" entry, or nullopt for anything else.
std::optional<std::uint32_t> NodeNumber(std::string_view name) {
  if (name.size() <= kNodePrefix.size() || name.substr(0, kNodePrefix.size()) != kNodePrefix) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(kNodePrefix.size());
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

// A small text file, whole; nullopt when it cannot be read.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  const int fd = posix::OpenDescriptor(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  const linux_os::ScopedDescriptor owner(fd);
  std::string text;
  std::array<char, 512> chunk;
  // A uevent file is a few hundred bytes; anything far longer is not one.
  while (text.size() < 64 * 1024) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
  return text;
}

struct UsbIds {
  std::uint16_t vendor;
  std::uint16_t product;
};

// Vendor and product from the HID_ID line of a uevent file.
std::optional<UsbIds> ParseHidId(std::string_view uevent) {
  constexpr std::string_view kKey = "HID_ID=";
  std::size_t at = 0;
  while (at < uevent.size()) {
    std::size_t end = uevent.find('\n', at);
    if (end == std::string_view::npos) end = uevent.size();
    const std::string_view line = uevent.substr(at, end - at);
    at = end + 1;
    if (line.substr(0, kKey.size()) != kKey) continue;
    // bus:vendor:product, each in hex.
    std::array<std::uint32_t, 3> fields{};
    const char* p = line.data() + kKey.size();
    const char* last = line.data() + line.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const auto [next, error] = std::from_chars(p, last, fields[i], 16);
      if (error != std::errc{} || next == p) return std::nullopt;
      p = next;
      if (i + 1 < fields.size()) {
        if (p == last || *p != ':') return std::nullopt;
        ++p;
      }
    }
    if (p != last || fields[1] > 0xFFFF || fields[2] > 0xFFFF) return std::nullopt;
    return UsbIds{static_cast<std::uint16_t>(fields[1]), static_cast<std::uint16_t>(fields[2])};
  }
  return std::nullopt;
}

// The numbers of the nodes in the hidraw class, in order: hidraw10 after hidraw9.
Status ListNodeNumbers(const std::string& classDirectory, std::vector<std::uint32_t>& numbers) {
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(classDirectory.c_str()),
                                                      &::closedir);
  if (!directory) return posix::FromErrno(errno, "opendir");
  while (const dirent* entry = ::readdir(directory.get())) {
    if (const auto number = NodeNumber(entry->d_name)) numbers.push_back(*number);
  }
  std::sort(numbers.begin(), numbers.end());
  return Status::kOk;
}

// The node's HID device in sysfs. Its parent is the USB interface the device
// belongs to, and that one's parent the USB device; the kernel resolves ".."
// behind this link in the tree the link points into.
std::string NodeDevice(const std::string& classDirectory, std::uint32_t number) {
  return classDirectory + "/hidraw" + std::to_string(number) + "/device";
}

// A sysfs attribute that holds one number ("1\n", "00\n"), or nullopt.
std::optional<std::uint32_t> ReadNumber(const std::string& path, int base) {
  const auto text = ReadSmallFile(path);
  if (!text) return std::nullopt;
  std::string_view digits(*text);
  while (!digits.empty() && (digits.back() == '\n' || digits.back() == ' ')) {
    digits.remove_suffix(1);
  }
  std::uint32_t value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc{} || digits.empty() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

// Where the node's HID device sits on the USB, or nullopt when it is not on
// USB (nothing above it names a bus). busnum and devnum are decimal,
// bInterfaceNumber hex ("%02x").
std::optional<UsbInterfaceLocation> UsbPlace(const std::string& device) {
  const auto interface = ReadNumber(device + "/../bInterfaceNumber", 16);
  const auto bus = ReadNumber(device + "/../../busnum", 10);
  const auto address = ReadNumber(device + "/../../devnum", 10);
  if (!interface || !bus || !address) return std::nullopt;
  return UsbInterfaceLocation{*bus, *address, *interface};
}

}  // namespace

Status SystemPlatform::ListHidDevices(std::vector<HidDeviceInfo>* devices) try {
  const std::string classDirectory = ClassDirectory(state_->hid);
  struct stat info {};
  if (::stat(classDirectory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Status::kNotFound;
  }
  std::vector<std::uint32_t> numbers;
  if (const Status listed = ListNodeNumbers(classDirectory, numbers); listed != Status::kOk) {
    return listed;
  }
  std::vector<HidDeviceInfo> found;
  for (const std::uint32_t number : numbers) {
    const std::string device = NodeDevice(classDirectory, number);
    const auto uevent = ReadSmallFile(device + "/uevent");
    if (!uevent) continue;  // gone since the directory was read
    const auto ids = ParseHidId(*uevent);
    if (!ids) continue;
    found.push_back({state_->hid.devRoot + "/hidraw" + std::to_string(number), ids->vendor,
                     ids->product, UsbPlace(device)});
  }
  *devices = std::move(found);
  return Status::kOk;
} catch (const std::bad_alloc&) {
  return Status::kNoMemory;
}

}  // namespace talven::platform
