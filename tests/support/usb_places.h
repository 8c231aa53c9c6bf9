// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// USB places on top of another platform (the fake HID platform): each names
// one of its devices, as sysfs does for a device that pcscd found plugged in.
// A place may appear only after some looks, as a hidraw node that udev makes
// just after pcscd saw the USB device; and looking can be made to fail.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/call_failures.h"
#include "tests/support/forwarding_platform.h"

namespace talven::testing {

enum class UsbCall { kFind, kCount };

class UsbPlaces : public ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;
  using Place = std::pair<platform::UsbInterfaceLocation, std::string>;

  Status FindUsbHidDevice(const platform::UsbInterfaceLocation& where, std::string* path) override {
    std::lock_guard lock(mutex);
    if (Status status; failures.Failing(UsbCall::kFind, status)) return status;
    if (++looks == appearsAtLook) places.push_back(appearing);
    for (const auto& [place, devicePath] : places) {
      if (place.bus == where.bus && place.address == where.address &&
          place.interface == where.interface) {
        *path = devicePath;
        return Status::kOk;
      }
    }
    return Status::kNotFound;
  }

  std::mutex mutex;  // the driver may look from several threads
  std::vector<Place> places;
  int looks = 0;
  int appearsAtLook = 0;  // 0: none appears
  Place appearing;
  CallFailures<UsbCall> failures;
};

}  // namespace talven::testing
