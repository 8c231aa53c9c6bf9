// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The Linux HID backend: discovery through a sysfs tree in a temporary
// directory, and report I/O on a socket that keeps message boundaries as
// hidraw does.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system_platform.h"
#include "talvenreader.h"
#include "transport/hid_models.h"

namespace talven::platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Makes a unique directory under the system temporary directory with mkdtemp, which replaces the
// X's, and removes it with all its contents on destruction, ignoring any error.
class TemporaryTree {
 public:
  TemporaryTree() {
    std::string pattern = (fs::temp_directory_path() / "talven-hid-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  ~TemporaryTree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
};

// Builds a sysfs-like tree under a temporary root and hands its sys and dev paths to
// SystemPlatform in place of the real ones.
class HidrawDiscovery : public ::testing::Test {
 protected:
  fs::path Sys() const { return tree.Root() / "sys"; }
  fs::path Dev() const { return tree.Root() / "dev"; }

  // A hidraw node whose HID device's uevent holds these lines.
  void AddNode(const std::string& name, const std::string& uevent) {
    // Each node lives at class/hidraw/<name>/device/uevent under the sys root.
    const fs::path device = Sys() / "class" / "hidraw" / name / "device";
    fs::create_directories(device);
    std::ofstream(device / "uevent") << uevent;
  }
  // HID_ID is bus, vendor and product in hex, so "0003:00002B7C:0000EE01" lists as 2b7c:ee01.
  static std::string Uevent(const std::string& hidId) {
    return "DRIVER=hid-generic\nHID_ID=" + hidId + "\nHID_NAME=Some Device\nMODALIAS=hid:x\n";
  }

  // The listed devices as "path vvvv:pppp".
  static std::vector<std::string> Listed(SystemPlatform& platform) {
    // Each device becomes its path, a space and four-digit lower-case hex IDs.
    std::vector<HidDeviceInfo> devices;
    EXPECT_EQ(platform.ListHidDevices(&devices), Status::kOk);
    std::vector<std::string> listed;
    for (const HidDeviceInfo& device : devices) {
      char ids[16];
      std::snprintf(ids, sizeof ids, " %04x:%04x", unsigned{device.vendorId},
                    unsigned{device.productId});
      listed.push_back(device.path + ids);
      EXPECT_FALSE(device.usb) << "nothing above these nodes names a USB bus";
    }
    return listed;
  }

  TemporaryTree tree;
};

TEST_F(HidrawDiscovery, ListsNodesInNumberOrderWithTheirIds) {
  // Listed in node number order, so hidraw10 comes after hidraw2 and not before it as string order
  // would put it; listed paths are the dev path "/dev" plus the node name.
  AddNode("hidraw10", Uevent("0003:00002B7C:0000EE01"));
  AddNode("hidraw2", Uevent("0003:0000046D:0000C31C"));
  AddNode("hidraw0", Uevent("0005:00002B7C:0000DD04"));
  AddNode("hidraw3", "DRIVER=hid-generic\n");                      // no HID_ID: left out
  AddNode("hidraw4", Uevent("0003:00002B7C"));                     // cut short
  AddNode("hidraw5", Uevent("0003:00012B7C:0000EE01"));            // not a 16-bit ID
  AddNode("hidrawx", Uevent("0003:00002B7C:0000EE01"));            // not a node name
  fs::create_directories(Sys() / "class" / "hidraw" / "hidraw7");  // no device
  SystemPlatform platform({Sys().string(), "/dev"});
  EXPECT_EQ(Listed(platform),
            (std::vector<std::string>{"/dev/hidraw0 2b7c:dd04", "/dev/hidraw2 046d:c31c",
                                      "/dev/hidraw10 2b7c:ee01"}));
}

TEST_F(HidrawDiscovery, NoHidrawClassMeansTheServicesAreUnusable) {
  fs::create_directories(Sys() / "class");
  // Without a class/hidraw directory, listing gives kNotFound and leaves the vector as it was.
  SystemPlatform platform({Sys().string(), Dev().string()});
  std::vector<HidDeviceInfo> devices(1);
  EXPECT_EQ(platform.ListHidDevices(&devices), Status::kNotFound);
  EXPECT_EQ(devices.size(), 1u) << "left as it was";

  // With this platform in force the reader API sees no class either: status 500 and no open.
  ScopedPlatformOverride inForce(platform);
  std::int32_t status = 0;
  EXPECT_EQ(GetReaderStatus("TR750", &status), 0);
  EXPECT_EQ(status, 500);
  EXPECT_EQ(CT_open("TR750"), 0u);
}

TEST_F(HidrawDiscovery, ReadersAreFoundThroughTheTree) {
  fs::create_directories(Sys() / "class" / "hidraw");
  // An empty hidraw class: QBX has status 200 until a node with its IDs appears, then 100, while
  // RX200 stays 200.
  SystemPlatform platform({Sys().string(), Dev().string()});
  ScopedPlatformOverride inForce(platform);
  std::int32_t status = 0;
  EXPECT_EQ(GetReaderStatus("QBX", &status), 0);
  EXPECT_EQ(status, 200);

  AddNode("hidraw1", Uevent("0003:00002B7C:0000DD01"));
  EXPECT_EQ(GetReaderStatus("QBX", &status), 0);
  EXPECT_EQ(status, 100);
  EXPECT_EQ(GetReaderStatus("RX200", &status), 0);
  EXPECT_EQ(status, 200);
}

TEST_F(HidrawDiscovery, ANodeThatIsNoHidDeviceFailsOpenAndIsClosed) {
  AddNode("hidraw1", Uevent("0003:00002B7C:0000DD01"));
  fs::create_directories(Dev());
  SystemPlatform platform({Sys().string(), Dev().string()});
  ScopedPlatformOverride inForce(platform);
  QbxReader reader;
  // The sysfs node is found, but there is no dev node to open.
  EXPECT_EQ(reader.Open("QBX"), 0u);  // no node at all

  std::ofstream(Dev() / "hidraw1") << "not a device";
  // Counts this process's open descriptors; the count includes the iterator's own, equally before
  // and after.
  const auto openDescriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  const auto before = openDescriptors();
  // A regular file opens but gives no report descriptor; the unchanged count shows the failed open
  // closed what it opened.
  EXPECT_EQ(reader.Open("QBX"), 0u);  // opens, but has no report descriptor
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(reader.GetHandle(), 0u);
}

// Report I/O on one end of a SOCK_SEQPACKET pair; the test plays the device
// on the other.
class HidrawReports : public ::testing::Test {
 protected:
  // SOCK_SEQPACKET keeps each write one message, so each read gets one whole report, as from a
  // hidraw node.
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends_.data()), 0); }
  // Closes only the ends still open; a test may close the device end itself and set it to -1.
  void TearDown() override {
    if (ends_[0] >= 0) ::close(ends_[0]);
    if (ends_[1] >= 0) ::close(ends_[1]);
  }
  // The platform's side of the pair, as a device handle.
  DeviceHandle Host() const { return static_cast<DeviceHandle>(ends_[0]); }
  int DeviceEnd() const { return ends_[1]; }

  SystemPlatform platform;
  std::array<int, 2> ends_{-1, -1};
};

TEST_F(HidrawReports, AnUnnumberedInputReportGetsItsReportIdByte) {
  // Sent with no report ID byte, as a device without numbered reports sends it.
  const Bytes sent = {0x05, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66};
  ASSERT_EQ(::write(DeviceEnd(), sent.data(), sent.size()), 7);
  std::array<std::uint8_t, 8> report;
  report.fill(0xEE);
  std::size_t count = 0;
  // ReadHidReport puts a 0x00 report ID in front, so the 7 bytes become 8.
  ASSERT_EQ(platform.ReadHidReport(Host(), report, &count, 5000), Status::kOk);
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(Bytes(report.begin(), report.end()),
            (Bytes{0x00, 0x05, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66}));
}

TEST_F(HidrawReports, OutputReportsGoOutWholeReportIdFirst) {
  // The ID byte goes out with the rest, all 8 bytes as one message.
  const Bytes report = {0x00, 0x01, 0x00, 0x02, 0x20, 0x00, 0x00, 0x00};
  ASSERT_EQ(platform.WriteHidReport(Host(), report, 5000), Status::kOk);
  std::array<std::uint8_t, 16> received{};
  EXPECT_EQ(::read(DeviceEnd(), received.data(), received.size()), 8);
  EXPECT_EQ(Bytes(received.begin(), received.begin() + 8), report);
}

// A node that takes no more (its far end reads nothing): the write waits
// for its deadline and no longer, and nothing of the report goes out.
TEST_F(HidrawReports, AWriteToANodeThatTakesNoMoreEndsAtItsDeadline) {
  const Bytes report(64, 0xA5);
  Status status = Status::kOk;
  int written = 0;
  // Writes until the socket's buffer is full and a write times out at its 20 ms deadline; the
  // bound keeps the loop finite.
  for (; written < 100000 && status == Status::kOk; ++written) {
    status = platform.WriteHidReport(Host(), report, 20);
  }
  EXPECT_EQ(status, Status::kTimedOut);
  // A zero deadline times out at once while the buffer is still full.
  EXPECT_EQ(platform.WriteHidReport(Host(), report, 0), Status::kTimedOut) << "a second write";
  // The device reads one report: the next write goes out whole.
  std::array<std::uint8_t, 64> received{};
  ASSERT_EQ(::read(DeviceEnd(), received.data(), received.size()), 64);
  EXPECT_EQ(platform.WriteHidReport(Host(), report, 20), Status::kOk);
}

// A 20 ms read with nothing sent times out and leaves count as it was; once the device end is
// closed the read reports a hang-up.
TEST_F(HidrawReports, ASilentDeviceTimesOutAndAGoneOneHangsUp) {
  std::array<std::uint8_t, 8> report{};
  std::size_t count = 99;
  EXPECT_EQ(platform.ReadHidReport(Host(), report, &count, 20), Status::kTimedOut);
  EXPECT_EQ(count, 99u);
  ::close(ends_[1]);
  ends_[1] = -1;
  EXPECT_EQ(platform.ReadHidReport(Host(), report, &count, 5000), Status::kHangUp);
}

}  // namespace
}  // namespace talven::platform
