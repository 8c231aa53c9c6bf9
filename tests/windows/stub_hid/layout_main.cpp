// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Runs beside the whole stub Hid.dll: opening a device reads its report
// lengths through Hid.dll, gives back the preparsed data whatever happens,
// and on a layout that cannot be had leaves nothing open. The device is a
// named pipe; the program holds Hid.dll itself, so that the stub's count of
// preparsed data outlives each call's own binding.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/windows_support.h"
#include "tests/windows/stub_hid/stub_checks.h"

namespace {

using talven::platform::DeviceHandle;
using talven::platform::HidReportLengths;
using talven::platform::Status;

using StubSetLayout = void (*)(int, long, std::uint16_t, std::uint16_t);
using StubPreparsedHeld = int (*)();

constexpr long kCapsSuccess = 0x00110000;
constexpr long kCapsInvalidPreparsedData = static_cast<long>(0xC0110001u);

struct Case {
  const char* what;
  int givesPreparsedData;
  long capsStatus;
  std::uint16_t input;
  std::uint16_t output;
  Status expected;
};

constexpr Case kCases[] = {
    {"the lengths from the caps", 1, kCapsSuccess, 65, 33, Status::kOk},
    {"no preparsed data", 0, kCapsSuccess, 65, 33, Status::kFailed},
    {"caps refused", 1, kCapsInvalidPreparsedData, 65, 33, Status::kFailed},
    {"neither input nor output reports", 1, kCapsSuccess, 0, 0, Status::kFailed},
};

// Whether the pipe's client end is still open, as the server sees it.
bool ClientOpen(HANDLE server) {
  DWORD waiting = 0;
  return ::PeekNamedPipe(server, nullptr, 0, nullptr, &waiting, nullptr) != 0;
}

template <typename Function>
Function Entry(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

}  // namespace

int main() {
  StubChecks check;
  const HMODULE stub = ::LoadLibraryA("Hid.dll");
  const auto setLayout = Entry<StubSetLayout>(stub, "StubHidSetLayout");
  const auto preparsedHeld = Entry<StubPreparsedHeld>(stub, "StubHidPreparsedHeld");
  if (setLayout == nullptr || preparsedHeld == nullptr) {
    std::printf("FAILED: the stub Hid.dll is not beside the program\n");
    return 1;
  }
  talven::platform::Platform& system = talven::platform::NativePlatform();

  std::vector<talven::platform::HidDeviceInfo> devices;
  check(system.ListHidDevices(&devices) == Status::kOk && devices.empty(),
        "the stub's interface class lists no device");

  const std::string path =
      "\\\\.\\pipe\\talven-hid-layout-" + std::to_string(::GetCurrentProcessId());
  for (const Case& c : kCases) {
    const std::string what = c.what;
    const talven::platform::windows::ScopedKernelHandle server(::CreateNamedPipeA(
        path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_WAIT, 1, 0, 0, 0, nullptr));
    if (!server.Valid()) {
      std::printf("FAILED: no pipe for %s\n", c.what);
      return 1;
    }
    setLayout(c.givesPreparsedData, c.capsStatus, c.input, c.output);
    DeviceHandle device = talven::platform::kNone;
    HidReportLengths lengths{7, 7};
    const Status status = system.OpenHidDevice(path.c_str(), &device, &lengths);
    check(status == c.expected, what + ": the open's status");
    check(preparsedHeld() == 0, what + ": the preparsed data given back");
    if (status == Status::kOk) {
      check(lengths.input == c.input && lengths.output == c.output, what + ": the lengths");
      check(ClientOpen(server.Get()), what + ": the device open");
      check(system.CloseDevice(device) == Status::kOk, what + ": the close");
    } else {
      check(lengths.input == 7 && lengths.output == 7, what + ": the lengths untouched");
    }
    check(!ClientOpen(server.Get()), what + ": nothing left open");
  }
  ::FreeLibrary(stub);
  return check.Finish();
}
