// Runs beside a stub Hid.dll, which the loader takes before the system's: a
// HID library that lacks any one of the five entry points is unusable, and
// every model undetermined.
#include <cstdio>

#include "platform/platform.h"
#include "talvenreader.h"

int main() {
  int failures = 0;
  auto check = [&](bool ok, const char* what) {
    if (!ok) {
      std::printf("FAILED: %s\n", what);
      ++failures;
    }
  };
  talven::platform::HidLibrary library = talven::platform::kNone;
  check(talven::platform::NativePlatform().BindHidLibrary(&library) ==
            talven::platform::Status::kMissingEntry,
        "binding the stub Hid.dll reports a missing entry point");
  for (const char* name : {"LINKSAFE", "QBX", "TR750P", "TR750", "RX200"}) {
    int32_t status = 0;
    check(GetReaderStatus(name, &status) == 0 && status == 500, name);
    check(CT_open(name) == 0, name);
  }
  std::printf("%d passed, %d failed\n", failures == 0 ? 1 : 0, failures == 0 ? 0 : 1);
  return failures == 0 ? 0 : 1;
}
