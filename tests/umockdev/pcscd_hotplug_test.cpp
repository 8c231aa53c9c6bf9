// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// pcscd with the driver's USB bundle, in a testbed of emulated readers:
// tests/pcsc/pcscd_hotplug_test.py runs pcscd and pyscard, and asks this side
// to unplug a reader and to plug one in again, to make a device send a report
// nobody asked for, and to open a reader that pcscd holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

#include "reader/reader_models.h"
#include "talvenreader.h"
#include "tests/umockdev/reader_testbed.h"
#include "tests/umockdev/unprivileged_child.h"

namespace talven::testing {
namespace {

constexpr int kSkipped = 77;

TEST(PcscdHotplug, ReadersComeAndGoWithTheirDevices) {
  const char* bundle = std::getenv("TALVEN_PCSC_BUNDLE");
  const char* script = std::getenv("TALVEN_PCSCD_HOTPLUG_SCRIPT");
  if (bundle == nullptr || script == nullptr) {
    GTEST_SKIP() << "no driver bundle that pcscd can load in this build (TALVEN_PCSC_BUNDLE)";
  }
  ReaderTestbed testbed;
  testbed.AddReader(models::ProductIdOf("QBX"), 0);
  testbed.AddReader(models::ProductIdOf("TR750"), 1);

  RunningProgram run({"/usr/bin/python3", script, bundle});
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::string log;
  for (std::string line; run.NextLine(line, limit);) {
    std::istringstream words(line);
    std::string verb;
    int node = -1;
    words >> verb;
    if (verb == "frames" && words >> node) {
      run.Answer("ok " + std::to_string(testbed.Device(node).Frames().size()));
    } else if (verb == "unasked" && words >> node) {
      testbed.Device(node).SendUnasked({0x02, 0x90, 0x00});
      run.Answer("ok");
    } else if (std::string name; verb == "open" && words >> name) {
      const ReaderHandle reader = CT_open(name.c_str());
      if (reader != 0) CT_close(reader);
      run.Answer("ok " + std::to_string(reader));
    } else if (verb == "unplug" && words >> node) {
      testbed.Unplug(node);
      run.Answer("ok");
    } else if (unsigned product = 0;
               verb == "plug" && words >> std::hex >> product >> std::dec >> node) {
      // As after a real plug-in, the node comes a moment after the interface
      // that pcscd reacts to.
      testbed.AddReader(static_cast<std::uint16_t>(product), node, std::chrono::milliseconds(300));
      run.Answer("ok");
    } else {
      log += line + "\n";
    }
  }
  const int status = run.Wait();
  if (status == kSkipped) GTEST_SKIP() << log;
  EXPECT_EQ(status, 0) << log;
}

}  // namespace
}  // namespace talven::testing
