// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tests/umockdev/reader_testbed.h"

#include <sys/ioctl.h>
// <sys/ioctl.h> first: <linux/hidraw.h> uses its macros.
#include <linux/hidraw.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "reader/reader_models.h"
#include "sim/hid_report_descriptor.h"

namespace talven::testing {
namespace {

// What the handler of one node keeps: whether a client ever connected.
struct NodeRecord {
  std::atomic<int> clients{0};
};

void CountClient(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer record) {
  static_cast<NodeRecord*>(record)->clients++;
}

void FreeRecord(gpointer record, GClosure*) {
  delete static_cast<NodeRecord*>(record);
}

// Writes `bytes` into the caller's memory at `pointer` (an argument that
// points at a buffer of `size` bytes); false when it cannot be reached.
bool WriteToCaller(UMockdevIoctlData* pointer, std::size_t size, std::size_t offset,
                   const void* bytes, std::size_t count) {
  GError* error = nullptr;
  UMockdevIoctlData* target = umockdev_ioctl_data_resolve(pointer, 0, size, &error);
  if (target == nullptr) {
    g_clear_error(&error);
    return false;
  }
  umockdev_ioctl_data_update(target, offset, static_cast<guint8*>(const_cast<void*>(bytes)),
                             static_cast<gint>(count));
  g_object_unref(target);
  return true;
}

// The report-descriptor ioctls, as hidraw answers them for a reader; FALSE
// for everything else, which then goes to the pty as it is.
gboolean AnswerDescriptorRequests(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer) {
  const gulong request = umockdev_ioctl_client_get_request(client);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  const auto& descriptor = sim::kReaderReportDescriptor;
  if (request == HIDIOCGRDESCSIZE) {
    const int size = static_cast<int>(descriptor.size());
    const bool written = WriteToCaller(arg, sizeof size, 0, &size, sizeof size);
    umockdev_ioctl_client_complete(client, written ? 0 : -1, written ? 0 : EFAULT);
    return TRUE;
  }
  if (request == HIDIOCGRDESC) {
    // The caller states in `size` how much it wants; hidraw refuses more than
    // a descriptor may be and gives at most the descriptor.
    GError* error = nullptr;
    UMockdevIoctlData* target =
        umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), &error);
    if (target == nullptr) {
      g_clear_error(&error);
      umockdev_ioctl_client_complete(client, -1, EFAULT);
      return TRUE;
    }
    __u32 wanted = 0;
    std::memcpy(&wanted, target->data, sizeof wanted);
    if (wanted > HID_MAX_DESCRIPTOR_SIZE - 1) {
      umockdev_ioctl_client_complete(client, -1, EINVAL);
    } else {
      const std::size_t count = std::min<std::size_t>(wanted, descriptor.size());
      umockdev_ioctl_data_update(target, offsetof(hidraw_report_descriptor, value),
                                 const_cast<guint8*>(descriptor.data()), static_cast<gint>(count));
      umockdev_ioctl_client_complete(client, 0, 0);
    }
    g_object_unref(target);
    return TRUE;
  }
  return FALSE;
}

// A 16-bit value as the hex digits of its two bytes, low byte first.
std::string LittleEndianHex(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X", value & 0xFFu, value >> 8);
  return text;
}

std::string Hex4(unsigned value, bool upper) {
  char text[8];
  std::snprintf(text, sizeof text, upper ? "%04X" : "%04x", value & 0xFFFFu);
  return text;
}

void AddFromString(UMockdevTestbed* testbed, const std::string& description) {
  GError* error = nullptr;
  if (!umockdev_testbed_add_from_string(testbed, description.c_str(), &error)) {
    const std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("umockdev refused a device: " + message);
  }
}

}  // namespace

ReaderTestbed::ReaderTestbed() : testbed_(umockdev_testbed_new()) {}

ReaderTestbed::~ReaderTestbed() {
  for (auto& [node, plugged] : plugged_) plugged.device.reset();
  for (auto& [node, handler] : handlers_) g_object_unref(handler);
  g_object_unref(testbed_);
}

std::string ReaderTestbed::Root() const {
  gchar* root = umockdev_testbed_get_root_dir(testbed_);
  std::string text(root);
  g_free(root);
  return text;
}

std::string ReaderTestbed::NodeFile(int node) const {
  return Root() + "/dev/hidraw" + std::to_string(node);
}

bool ReaderTestbed::NodeWasOpened(int node) const {
  const auto found = handlers_.find(node);
  if (found == handlers_.end()) return false;
  const auto* record =
      static_cast<const NodeRecord*>(g_object_get_data(G_OBJECT(found->second), "talven-record"));
  return record != nullptr && record->clients > 0;
}

ReaderTestbed::Plugged ReaderTestbed::Add(std::uint16_t vendorId, std::uint16_t productId, int node,
                                          std::chrono::milliseconds nodeDelay) {
  // umockdev keeps a node's pty and ioctl handler after the device is gone.
  if (handlers_.contains(node)) throw std::logic_error("each node number serves once a testbed");
  // One USB port per node; the kernel numbers devices on a bus from 1, the
  // root hub being 1.
  const int port = node + 1;
  const int devnum = node + 2;
  const std::string vid = Hex4(vendorId, false);
  const std::string pid = Hex4(productId, false);
  char busPath[16];
  std::snprintf(busPath, sizeof busPath, "001/%03d", devnum);
  char hidName[32];
  std::snprintf(hidName, sizeof hidName, "0003:%s:%s.%04X", Hex4(vendorId, true).c_str(),
                Hex4(productId, true).c_str(), static_cast<unsigned>(nextHidIndex_++));
  const std::string nodeName = "hidraw" + std::to_string(node);

  Plugged plugged;
  plugged.usbDevice = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(port);
  plugged.interface = plugged.usbDevice + "/1-" + std::to_string(port) + ":1.0";
  plugged.hidDevice = plugged.interface + "/" + hidName;
  plugged.hidraw = plugged.hidDevice + "/hidraw/" + nodeName;
  const auto devicesPath = [](const std::string& sys) { return sys.substr(4); };  // drop "/sys"

  // The 18-byte USB device descriptor that usbfs's node starts with.
  const std::string descriptor =
      "1201100100000008" + LittleEndianHex(vendorId) + LittleEndianHex(productId) + "000101020001";
  AddFromString(
      testbed_,
      "P: " + devicesPath(plugged.usbDevice) + "\nN: bus/usb/" + busPath + "=" + descriptor +
          "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=/dev/bus/usb/" + busPath +
          "\nE: PRODUCT=" + vid.substr(vid.find_first_not_of('0')) + "/" +
          pid.substr(pid.find_first_not_of('0')) +
          "/100\nE: TYPE=0/0/0\nE: BUSNUM=001\nE: DEVNUM=" + (busPath + 4) + "\nA: idVendor=" +
          vid + "\nA: idProduct=" + pid + "\nA: busnum=1\nA: devnum=" + std::to_string(devnum) +
          "\nA: bDeviceClass=00\nA: bNumInterfaces= 1\nA: bcdDevice=0100"
          "\nA: manufacturer=Talven\nA: product=USB card reader\n");
  AddFromString(testbed_,
                "P: " + devicesPath(plugged.interface) +
                    "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=usbhid"
                    "\nE: INTERFACE=3/0/0\nA: bInterfaceClass=03\nA: bInterfaceSubClass=00"
                    "\nA: bInterfaceProtocol=00\nA: bInterfaceNumber=00\nA: bNumEndpoints=02\n");
  // The kernel announces the interface before its driver has made the HID
  // device and its node; a listener may look for the node in between.
  std::this_thread::sleep_for(nodeDelay);
  AddFromString(testbed_,
                "P: " + devicesPath(plugged.hidDevice) +
                    "\nE: SUBSYSTEM=hid\nE: DRIVER=hid-generic\nE: HID_ID=0003:0000" +
                    Hex4(vendorId, true) + ":0000" + Hex4(productId, true) +
                    "\nE: HID_NAME=Talven USB card reader\nE: HID_PHYS=usb-0000:00:14.0-" +
                    std::to_string(port) + "/input0\nE: MODALIAS=hid:b0003g0001v0000" +
                    Hex4(vendorId, true) + "p0000" + Hex4(productId, true) + "\n");
  UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
  auto* record = new NodeRecord;
  g_object_set_data(G_OBJECT(handler), "talven-record", record);
  g_signal_connect_data(handler, "client-connected", G_CALLBACK(CountClient), record, FreeRecord,
                        GConnectFlags{});
  if (vendorId == models::kHidVendorId) {
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(AnswerDescriptorRequests), nullptr);
  }
  GError* error = nullptr;
  if (!umockdev_testbed_attach_ioctl(testbed_, ("/dev/" + nodeName).c_str(), handler, &error)) {
    g_clear_error(&error);
    g_object_unref(handler);
    throw std::runtime_error("umockdev did not take the ioctl handler of /dev/" + nodeName);
  }
  handlers_[node] = handler;
  // No contents for the node: umockdev backs it with a pty. Its ioctl handler
  // is in place before anyone can find it.
  AddFromString(testbed_, "P: " + devicesPath(plugged.hidraw) + "\nN: " + nodeName +
                              "\nE: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/" + nodeName +
                              "\nA: dev=240:" + std::to_string(node) + "\nL: device=../../../" +
                              hidName + "\n");
  return plugged;
}

EmulatedReaderDevice& ReaderTestbed::AddReader(std::uint16_t productId, int node,
                                               std::chrono::milliseconds nodeDelay) {
  Plugged plugged = Add(models::kHidVendorId, productId, node, nodeDelay);
  const int deviceEnd =
      umockdev_testbed_get_dev_fd(testbed_, ("/dev/hidraw" + std::to_string(node)).c_str());
  if (deviceEnd < 0) throw std::runtime_error("umockdev gave the node no pty");
  plugged.device = std::make_unique<EmulatedReaderDevice>(deviceEnd);
  EmulatedReaderDevice& device = *plugged.device;
  plugged_[node] = std::move(plugged);
  return device;
}

EmulatedReaderDevice& ReaderTestbed::Device(int node) const {
  const auto found = plugged_.find(node);
  if (found == plugged_.end() || !found->second.device) {
    throw std::logic_error("no reader is plugged in on that node");
  }
  return *found->second.device;
}

void ReaderTestbed::AddForeignDevice(std::uint16_t vendorId, std::uint16_t productId, int node) {
  plugged_[node] = Add(vendorId, productId, node, std::chrono::milliseconds(0));
}

void ReaderTestbed::Unplug(int node) {
  const auto found = plugged_.find(node);
  if (found == plugged_.end()) return;
  Plugged& plugged = found->second;
  if (plugged.device) {
    plugged.device->Disconnect();
    // umockdev maps each pty it made to its device and keeps the entry; a pty
    // made later under the same number must find the place free.
    std::string mapped = plugged.device->TerminalName();
    std::replace(mapped.begin(), mapped.end(), '/', '_');
    if (!mapped.empty()) ::unlink((Root() + "/dev/.ptymap/" + mapped).c_str());
  }
  // As the kernel does, child first: each device leaves its class or bus
  // listing, then its remove uevent goes out (read from its uevent file, so
  // before its folder goes), then the folder goes. A listener that rescans
  // sysfs on the uevent (pcscd) no longer finds the device.
  const std::string sys = Root() + "/sys";
  const std::string hidrawName = plugged.hidraw.substr(plugged.hidraw.rfind('/') + 1);
  const auto name = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
  const std::array<std::pair<const std::string*, std::string>, 4> devices = {{
      {&plugged.hidraw, sys + "/class/hidraw/" + hidrawName},
      {&plugged.hidDevice, sys + "/bus/hid/devices/" + name(plugged.hidDevice)},
      {&plugged.interface, sys + "/bus/usb/devices/" + name(plugged.interface)},
      {&plugged.usbDevice, sys + "/bus/usb/devices/" + name(plugged.usbDevice)},
  }};
  for (const auto& [path, listing] : devices) {
    ::unlink(listing.c_str());
    umockdev_testbed_uevent(testbed_, path->c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, path->c_str());
  }
  // umockdev drops the class directory with its last device; the kernel's
  // stays while the hidraw driver is loaded.
  std::error_code ignored;
  std::filesystem::create_directories(sys + "/class/hidraw", ignored);
  plugged_.erase(found);
}

}  // namespace talven::testing
