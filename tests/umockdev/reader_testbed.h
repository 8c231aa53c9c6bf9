// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A umockdev testbed holding USB HID card readers as the kernel lays them out
// in sysfs: the USB device (idVendor, idProduct, busnum, devnum), its HID
// interface, the HID device (HID_ID in its uevent) and the hidraw node below
// it, whose "device" link leads back to the HID device. Every reader's node is
// served by an EmulatedReaderDevice; the node answers the report-descriptor
// ioctls itself and passes read(), write() and poll() to the device's pty.
//
// Only a process running under libumockdev-preload sees the testbed: /sys and
// /dev are redirected into it while it exists (UMOCKDEV_DIR).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "tests/umockdev/emulated_reader_device.h"

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;

namespace talven::testing {

class ReaderTestbed {
 public:
  ReaderTestbed();
  ~ReaderTestbed();
  ReaderTestbed(const ReaderTestbed&) = delete;
  ReaderTestbed& operator=(const ReaderTestbed&) = delete;

  // Plugs in a reader of the given product ID (vendor 0x2B7C) whose node is
  // /dev/hidraw<node>, with add uevents as the kernel sends them. Each node
  // number serves once in a testbed: a reader plugged in again takes a new one.
  // `nodeDelay` passes between the interface's coming and its HID device's.
  EmulatedReaderDevice& AddReader(std::uint16_t productId, int node,
                                  std::chrono::milliseconds nodeDelay = {});
  // Plugs in a HID device that is no reader (another vendor): nothing may
  // open its node /dev/hidraw<node>.
  void AddForeignDevice(std::uint16_t vendorId, std::uint16_t productId, int node);
  // Pulls the reader on /dev/hidraw<node>: its device end closes, then its
  // devices leave sysfs, node first, each with its remove uevent.
  void Unplug(int node);

  // The device of the reader plugged in on /dev/hidraw<node>.
  EmulatedReaderDevice& Device(int node) const;

  // The testbed's root, which stands in for / in /sys and /dev.
  std::string Root() const;
  // The file that stands for /dev/hidraw<node> in the testbed: a link to the
  // pty's terminal side.
  std::string NodeFile(int node) const;
  // Whether anything opened /dev/hidraw<node> with the ioctl handler.
  bool NodeWasOpened(int node) const;

 private:
  struct Plugged {
    std::string usbDevice, interface, hidDevice, hidraw;  // sysfs paths
    std::unique_ptr<EmulatedReaderDevice> device;
  };
  Plugged Add(std::uint16_t vendorId, std::uint16_t productId, int node,
              std::chrono::milliseconds nodeDelay);

  UMockdevTestbed* testbed_;
  std::map<int, UMockdevIoctlBase*> handlers_;
  std::map<int, Plugged> plugged_;
  int nextHidIndex_ = 1;
};

}  // namespace talven::testing
