// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Runs beside a stub Hid.dll, which the loader takes before the system's: a
// HID library that lacks any one of the five entry points is unusable, and
// every model undetermined.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "reader/reader_models.h"
#include "talvenreader.h"
#include "tests/windows/stub_hid/stub_checks.h"

int main() {
  StubChecks check;
  std::vector<talven::platform::HidDeviceInfo> devices;
  check(talven::platform::NativePlatform().ListHidDevices(&devices) ==
            talven::platform::Status::kMissingEntry,
        "listing HID devices through the stub Hid.dll reports a missing entry point");
  for (const talven::models::HidModel& model : talven::models::kHidModels) {
    const std::string name(model.prefix);
    int32_t status = 0;
    check(GetReaderStatus(name.c_str(), &status) == 0 && status == 500, name.c_str());
    check(CT_open(name.c_str()) == 0, name.c_str());
  }
  return check.Finish();
}
