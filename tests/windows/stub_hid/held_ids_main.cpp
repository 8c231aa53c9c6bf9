// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Runs beside the whole stub Hid.dll: a device's IDs are read however another
// open holds it, so a reader that some program holds is listed as present.
// The device is a file, which keeps the system's sharing rules as a device
// does; the stub takes any handle for a device with the IDs 2B7C:5A5A.
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/windows/hid_device.h"
#include "platform/windows/hid_library.h"
#include "tests/windows/stub_hid/stub_checks.h"

namespace {

using talven::platform::DeviceHandle;
using talven::platform::HidDeviceInfo;
using talven::platform::Status;
using talven::platform::windows::ScopedKernelHandle;

struct Holder {
  const char* what;
  DWORD access;
  DWORD share;
};

// How others hold the device while its IDs are read: as this library's
// reader does (reading and writing, sharing reading only), as a program that
// shares nothing does, and not at all.
constexpr Holder kHolders[] = {
    {"held by a reader", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ},
    {"held with nothing shared", GENERIC_READ | GENERIC_WRITE, 0},
    {"not held", 0, 0},
};

}  // namespace

int main() {
  StubChecks check;
  talven::platform::windows::HidLibrary hid;
  if (talven::platform::windows::HidLibrary::Bind(&hid) != Status::kOk) {
    std::printf("FAILED: the stub Hid.dll does not bind\n");
    return 1;
  }
  char folder[MAX_PATH] = {};
  char path[MAX_PATH] = {};
  if (::GetTempPathA(MAX_PATH, folder) == 0 || ::GetTempFileNameA(folder, "hid", 0, path) == 0) {
    std::printf("FAILED: no temporary file\n");
    return 1;
  }

  for (const Holder& h : kHolders) {
    const std::string what = h.what;
    const ScopedKernelHandle holder(
        h.access == 0 ? INVALID_HANDLE_VALUE
                      : ::CreateFileA(path, h.access, h.share, nullptr, OPEN_EXISTING, 0, nullptr));
    if (h.access != 0) {
      check(holder.Valid(), what + ": the holder's open");
      // The holder really keeps reading and writing opens out.
      DeviceHandle second = talven::platform::kNone;
      check(talven::platform::windows::OpenHidHandle(path, &second) == Status::kBusy,
            what + ": a reader's open refused");
    }
    HidDeviceInfo device;
    check(talven::platform::windows::ReadHidDeviceIds(hid, path, &device) == Status::kOk,
          what + ": the IDs read");
    check(device.vendorId == 0x2B7C && device.productId == 0x5A5A, what + ": the IDs");
  }

  ::DeleteFileA(path);
  HidDeviceInfo gone{"", 1, 2, {}};
  check(talven::platform::windows::ReadHidDeviceIds(hid, path, &gone) != Status::kOk &&
            gone.vendorId == 1 && gone.productId == 2,
        "a device gone: a failure, the IDs untouched");
  return check.Finish();
}
