// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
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

#include <cstdio>
#include <string_view>

#include "talvenreader.h"
#include "tests/umockdev/umockdev_preload.h"

namespace {

constexpr int kSkipped = 77;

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

  if (const auto reason = talven::testing::RunUnderUmockdevPreload(argv)) {
    std::printf("SKIPPED: %s\n", reason->c_str());
    return kSkipped;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
