// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tests/umockdev/umockdev_preload.h"

#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

#include <cstdlib>

namespace talven::testing {
namespace {

// kRestarted is set before the restart, so a process that still lacks the preload after it returns
// a reason instead of restarting again and again.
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
  // The stat can succeed only when /sys is redirected into the testbed, which is what the preload
  // does.
  const bool seen = added && ::stat("/sys/devices/talven-probe", &info) == 0;
  g_object_unref(testbed);
  return seen;
}

}  // namespace

std::optional<std::string> RunUnderUmockdevPreload(char** argv) {
  if (PreloadWorks()) return std::nullopt;
  if (std::getenv(kRestarted) != nullptr) {
    return std::string(kPreload) +
           " is not in force in this program (not installed, or it does not load beside this "
           "build's run-time, as under a sanitizer)";
  }
  const char* before = std::getenv("LD_PRELOAD");
  // The preload goes in front of what was there, e.g. "a.so" becomes
  // "libumockdev-preload.so.0:a.so".
  const std::string preload =
      before != nullptr && *before != '\0' ? std::string(kPreload) + ":" + before : kPreload;
  ::setenv("LD_PRELOAD", preload.c_str(), 1);
  ::setenv(kRestarted, "1", 1);
  ::execv("/proc/self/exe", argv);
  // Reached only when execv fails; on success the process image is replaced.
  return "the program could not restart itself under " + std::string(kPreload);
}

}  // namespace talven::testing
