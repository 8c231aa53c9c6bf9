// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Runs beside a stub Hid.dll, which the loader takes before the system's: a
// HID library that lacks any one of the five entry points is unusable, and
// every model undetermined.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "reader/reader_models.h"
#include "talvenreader.h"

int main() {
  int failures = 0;
  auto check = [&](bool ok, const char* what) {
    if (!ok) {
      std::printf("FAILED: %s\n", what);
      ++failures;
    }
  };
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
  std::printf("%d passed, %d failed\n", failures == 0 ? 1 : 0, failures == 0 ? 0 : 1);
  return failures == 0 ? 0 : 1;
}
