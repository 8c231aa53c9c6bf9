// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// HID devices whose node comes late, on top of another platform (the fake HID
// platform): a device given here is left out of the list until a given look
// at it, as a hidraw node that udev makes just after pcscd saw the USB device.
// Every look is counted; a look fails as the inner platform's list does.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/forwarding_platform.h"

namespace talven::testing {

class LateHidNodes : public ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;

  // The device with this path is listed from the look `look` on (1: the first).
  void ListFromLook(const std::string& path, int look) { firstLook_[path] = look; }
  // ListHidDevices calls so far, failed ones included.
  int Looks() const { return looks_; }
  void ResetLooks() { looks_ = 0; }

  Status ListHidDevices(std::vector<platform::HidDeviceInfo>* devices) override {
    ++looks_;
    std::vector<platform::HidDeviceInfo> listed;
    if (const Status status = ForwardingPlatform::ListHidDevices(&listed); status != Status::kOk) {
      return status;
    }
    std::erase_if(listed, [&](const platform::HidDeviceInfo& device) {
      const auto late = firstLook_.find(device.path);
      return late != firstLook_.end() && looks_ < late->second;
    });
    *devices = std::move(listed);
    return Status::kOk;
  }

 private:
  std::map<std::string, int> firstLook_;
  int looks_ = 0;
};

}  // namespace talven::testing
