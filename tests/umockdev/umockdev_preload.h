// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Running a program under libumockdev-preload, which redirects /sys and /dev
// into a testbed while one exists: the umockdev tests and the HID benchmark.
#pragma once

#include <optional>
#include <string>

namespace talven::testing {

// Returns nothing when the preload is in force in this process. Otherwise
// restarts the program under it (execv of /proc/self/exe with `argv`, and
// does not return) unless that was tried already; then returns why the
// preload does not work here.
std::optional<std::string> RunUnderUmockdevPreload(char** argv);

}  // namespace talven::testing
