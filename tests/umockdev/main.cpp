// The umockdev tests' program. It runs itself under libumockdev-preload,
// which redirects /sys and /dev into each test's testbed, and exits with 77
// (skipped), saying why, where the preload does not work.
//
// Two single calls serve tests that run the program as another user:
//   --probe               prints "probe"
//   --open-reader NAME    prints "status S handle H": GetReaderStatus, CT_open
// and one serves tests that need another process to hold a reader:
//   --hold-reader NAME    prints "held H" (CT_open), keeps the reader open
//                         until stdin ends, then closes it and prints "closed"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "talvenreader.h"

namespace {

constexpr int kSkipped = 77;
constexpr const char* kPreload = "libumockdev-preload.so.0";
constexpr const char* kRestarted = "TALVEN_UMOCKDEV_RESTARTED";

// Whether a device added to a testbed shows in /sys for this process.
bool PreloadWorks() {
  UMockdevTestbed* testbed = umockdev_testbed_new();
  GError* error = nullptr;
  const bool added = umockdev_testbed_add_from_string(
      testbed, "P: /devices/talven-probe\nE: SUBSYSTEM=talven\n", &error);
  g_clear_error(&error);
  struct stat info {};
  const bool seen = added && ::stat("/sys/devices/talven-probe", &info) == 0;
  g_object_unref(testbed);
  return seen;
}

int OpenReader(const char* name) {
  std::int32_t status = 0;
  GetReaderStatus(name, &status);
  const ReaderHandle handle = CT_open(name);
  std::printf("status %d handle %u\n", static_cast<int>(status), static_cast<unsigned>(handle));
  if (handle != 0) CT_close(handle);
  return 0;
}

int HoldReader(const char* name) {
  const ReaderHandle handle = CT_open(name);
  std::printf("held %u\n", static_cast<unsigned>(handle));
  std::fflush(stdout);
  for (int c = 0; c != EOF;) c = std::getchar();
  if (handle != 0 && CT_close(handle) != TALVEN_CLOSE_OK) return 1;
  std::puts("closed");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--probe") {
    std::puts("probe");
    return 0;
  }
  if (argc == 3 && std::string_view(argv[1]) == "--open-reader") return OpenReader(argv[2]);
  if (argc == 3 && std::string_view(argv[1]) == "--hold-reader") return HoldReader(argv[2]);

  if (!PreloadWorks()) {
    if (std::getenv(kRestarted) != nullptr) {
      std::printf(
          "SKIPPED: %s is not in force in this program (not installed, or it does not "
          "load beside this build's run-time, as under a sanitizer)\n",
          kPreload);
      return kSkipped;
    }
    const char* before = std::getenv("LD_PRELOAD");
    const std::string preload =
        before != nullptr && *before != '\0' ? std::string(kPreload) + ":" + before : kPreload;
    ::setenv("LD_PRELOAD", preload.c_str(), 1);
    ::setenv(kRestarted, "1", 1);
    ::execv("/proc/self/exe", argv);
    std::printf("SKIPPED: the program could not restart itself under %s\n", kPreload);
    return kSkipped;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
