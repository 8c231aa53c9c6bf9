// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Where a listed hidraw node sits on the USB, read from a sysfs tree in a
// temporary directory laid out as the kernel lays it out: the class entry
// links to the node under its HID device, which sits under the USB
// interface, under the USB device with its bus number and address.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system_platform.h"
#include "tests/support/temporary_directory.h"

namespace talven::platform {
namespace {

namespace fs = std::filesystem;

class UsbHidLookup : public ::testing::Test {
 protected:
  fs::path Sys() const { return directory.Path() / "sys"; }

  // A USB device at bus/address whose interface `interface` is a HID device
  // with the node hidraw<node>; returns the HID device's folder.
  fs::path AddUsbHid(int bus, int address, int interface, int node, const std::string& hidId) {
    const std::string usb = std::to_string(bus) + "-" + std::to_string(address);
    const fs::path device =
        Sys() / "devices/pci0000:00/0000:00:14.0" / ("usb" + std::to_string(bus)) / usb;
    fs::create_directories(device);
    Write(device / "busnum", std::to_string(bus) + "\n");
    Write(device / "devnum", std::to_string(address) + "\n");
    char number[8];
    std::snprintf(number, sizeof number, "%02x\n", interface);
    const fs::path usbInterface = device / (usb + ":1." + std::to_string(interface));
    fs::create_directories(usbInterface);
    Write(usbInterface / "bInterfaceNumber", number);
    const fs::path hid = usbInterface / ("0003:" + hidId + ".000" + std::to_string(node));
    AddNode(hid, node, hidId);
    return hid;
  }

  // The node under a HID device, and its class entry, both as links the way
  // sysfs has them.
  void AddNode(const fs::path& hid, int node, const std::string& hidId) {
    const std::string name = "hidraw" + std::to_string(node);
    fs::create_directories(hid / "hidraw" / name);
    Write(hid / "uevent", "DRIVER=hid-generic\nHID_ID=0003:0000" + hidId.substr(0, 4) + ":0000" +
                              hidId.substr(5) + "\n");
    fs::create_directory_symlink("../../../" + hid.filename().string(),
                                 hid / "hidraw" / name / "device");
    fs::create_directories(Sys() / "class/hidraw");
    fs::create_directory_symlink(fs::relative(hid / "hidraw" / name, Sys() / "class/hidraw"),
                                 Sys() / "class/hidraw" / name);
  }

  static void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

  // The path of the listed device at `where`, as pcscd's plug-in names a
  // reader; kNotFound when none is there.
  Status Find(SystemPlatform& platform, UsbInterfaceLocation where, std::string& path) {
    path.clear();
    std::vector<HidDeviceInfo> devices;
    if (const Status listed = platform.ListHidDevices(&devices); listed != Status::kOk) {
      return listed;
    }
    for (const HidDeviceInfo& device : devices) {
      if (device.usb == where) {
        path = device.path + (device.vendorId == 0x2B7C ? " ours" : " other");
        return Status::kOk;
      }
    }
    return Status::kNotFound;
  }

  testing::ScopedTemporaryDirectory directory;
};

TEST_F(UsbHidLookup, FindsTheNodeOfExactlyThatDeviceAndInterface) {
  // Two readers of one model, a third on another bus at the same address, and
  // a composite device whose HID interface is its second one.
  AddUsbHid(1, 5, 0, 3, "2B7C:DD02");
  AddUsbHid(1, 7, 0, 1, "2B7C:DD02");
  AddUsbHid(2, 5, 0, 12, "2B7C:EE01");
  AddUsbHid(1, 9, 1, 4, "2B7C:DD04");
  // A HID device that is not on USB: nothing above it names a bus.
  const fs::path i2c = Sys() / "devices/platform/i2c-1/i2c-ELAN0001:00/0018:04F3:3070.0009";
  AddNode(i2c, 6, "04F3:3070");
  SystemPlatform platform({Sys().string(), "/dev"});

  struct Case {
    UsbInterfaceLocation where;
    Status status;
    const char* path;
  };
  for (const Case& c : {
           Case{{1, 5, 0}, Status::kOk, "/dev/hidraw3 ours"},
           Case{{1, 7, 0}, Status::kOk, "/dev/hidraw1 ours"},
           Case{{2, 5, 0}, Status::kOk, "/dev/hidraw12 ours"},
           Case{{1, 9, 1}, Status::kOk, "/dev/hidraw4 ours"},
           Case{{1, 9, 0}, Status::kNotFound, ""},  // the device's other interface is no HID
           Case{{1, 6, 0}, Status::kNotFound, ""},  // no device there
           Case{{3, 5, 0}, Status::kNotFound, ""},
           Case{{0, 0, 0}, Status::kNotFound, ""},
       }) {
    SCOPED_TRACE(std::to_string(c.where.bus) + "/" + std::to_string(c.where.address) + ":" +
                 std::to_string(c.where.interface));
    std::string path;
    EXPECT_EQ(Find(platform, c.where, path), c.status);
    EXPECT_EQ(path, c.path);
  }
}

TEST_F(UsbHidLookup, ADeviceThatGoesIsNotFoundAndWithoutTheClassNothingIs) {
  const fs::path hid = AddUsbHid(1, 5, 0, 3, "2B7C:DD02");
  SystemPlatform platform({Sys().string(), "/dev"});
  std::string path;
  ASSERT_EQ(Find(platform, {1, 5, 0}, path), Status::kOk);

  fs::remove_all(hid.parent_path().parent_path());  // the USB device
  EXPECT_EQ(Find(platform, {1, 5, 0}, path), Status::kNotFound);
  fs::remove_all(Sys() / "class");
  EXPECT_EQ(Find(platform, {1, 5, 0}, path), Status::kNotFound);
  EXPECT_EQ(path, "");
}

// The i2c device of the tree above lists with its IDs and no place.
TEST_F(UsbHidLookup, ADeviceNotOnUsbListsWithoutAPlace) {
  AddUsbHid(1, 5, 0, 3, "2B7C:DD02");
  AddNode(Sys() / "devices/platform/i2c-1/i2c-ELAN0001:00/0018:04F3:3070.0009", 6, "04F3:3070");
  SystemPlatform platform({Sys().string(), "/dev"});
  std::vector<HidDeviceInfo> devices;
  ASSERT_EQ(platform.ListHidDevices(&devices), Status::kOk);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].path, "/dev/hidraw3");
  EXPECT_EQ(devices[0].usb, (UsbInterfaceLocation{1, 5, 0}));
  EXPECT_EQ(devices[1].path, "/dev/hidraw6");
  EXPECT_EQ(devices[1].vendorId, 0x04F3);
  EXPECT_EQ(devices[1].productId, 0x3070);
  EXPECT_FALSE(devices[1].usb);
}

}  // namespace
}  // namespace talven::platform
