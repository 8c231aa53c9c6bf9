// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// `talven list`, `talven status` and `talven atr` on emulated readers: what
// the library finds through sysfs, and what the tool says about a reader whose
// node the user may not open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "reader/reader_models.h"
#include "tests/umockdev/reader_testbed.h"
#include "tests/umockdev/unprivileged_child.h"

namespace talven::testing {
namespace {

// Every test here needs the talven program named by TALVEN_CLI and builds its own ReaderTestbed,
// so readers plugged in by one test are gone before the next starts.
class TalvenOnTestbed : public ::testing::Test {
 protected:
  void SetUp() override {
    // The talven program of this build; ctest names it.
    const char* path = std::getenv("TALVEN_CLI");
    // GTEST_SKIP in SetUp ends SetUp and skips the test body too, so talven_ is never used empty.
    if (path == nullptr || *path == '\0') GTEST_SKIP() << "TALVEN_CLI does not name talven";
    talven_ = path;
  }

  // The line of `output` that starts with `start` and the one after it.
  static std::vector<std::string> LinesFrom(const std::string& output, const std::string& start) {
    std::istringstream text(output);
    std::string line;
    // Lines are scanned in order and the first line with the prefix wins; at the end of the output
    // `next` stays empty.
    while (std::getline(text, line)) {
      if (!line.starts_with(start)) continue;
      std::string next;
      std::getline(text, next);
      return {line, next};
    }
    // Two empty strings when no line matches, so callers can index [0] and [1] unchecked; an
    // ends_with check on them then fails and prints the output.
    return {"", ""};
  }

  std::string talven_;
};

// The text talven prints for a node it cannot open; list, status and atr all must print it
// unchanged.
constexpr const char* kDenied =
    "permission denied; the udev rule lib/udev/rules.d/60-talvenreader.rules gives the user at "
    "the seat access";

TEST_F(TalvenOnTestbed, ListAndStatusShowTheAttachedModels) {
  ReaderTestbed testbed;
  // Another vendor with TR750's product ID: TR750 must still show absent, so matching has to look
  // at the vendor as well as the product.
  testbed.AddForeignDevice(0x046D, models::ProductIdOf("TR750"), 0);
  testbed.AddReader(models::ProductIdOf("QBX"), 1);
  testbed.AddReader(models::ProductIdOf("RX200"), 2);

  const ChildResult list = RunProgram({talven_, "list"});
  ASSERT_EQ(list.exitCode, 0) << list.output;
  // Every known model gets a line "  <prefix> ... present|absent", and no line after one may carry
  // a permission note, since this user may open every node.
  for (const models::HidModel& model : models::kHidModels) {
    const bool attached = model.prefix == "QBX" || model.prefix == "RX200";
    const auto lines = LinesFrom(list.output, "  " + std::string(model.prefix) + " ");
    EXPECT_TRUE(lines[0].ends_with(attached ? " present" : " absent")) << list.output;
    EXPECT_EQ(lines[1].find("permission denied"), std::string::npos) << list.output;
  }

  // Each name is quoted and padded to one column; the numbers expected are 100 for the two present
  // readers and 200 for the absent one.
  const ChildResult status = RunProgram({talven_, "status", "QBX", "TR750", "RX200"});
  EXPECT_EQ(status.exitCode, 0) << status.output;
  EXPECT_EQ(status.output,
            "\"QBX\"    present (100)\n"
            "\"TR750\"  absent (200)\n"
            "\"RX200\"  present (100)\n");
}

// The child runs talven as a user whom node modes bind; the test is skipped where that cannot be
// arranged.
TEST_F(TalvenOnTestbed, AReaderTheUserMayNotOpenIsShownWithTheUdevRule) {
  ReaderTestbed testbed;
  testbed.AddReader(models::ProductIdOf("QBX"), 0);
  testbed.AddReader(models::ProductIdOf("RX200"), 1);
  UnprivilegedChild child(testbed);
  if (!child.Usable()) GTEST_SKIP() << child.Reason();
  // Node 0 is QBX and node 1 is RX200, as plugged in above.
  child.AllowNode(0);
  child.ForbidNode(1);

  const ChildResult list = child.Run({talven_, "list"});
  ASSERT_EQ(list.exitCode, 0) << list.output;
  const auto rx200 = LinesFrom(list.output, "  RX200 ");
  EXPECT_TRUE(rx200[0].ends_with(" present")) << list.output;
  EXPECT_EQ(rx200[1],
            "            /dev/hidraw1: " + std::string(kDenied) + " (see README, \"HID readers\")");
  EXPECT_EQ(LinesFrom(list.output, "  QBX ")[1].find("permission denied"), std::string::npos)
      << list.output;

  // The denial note follows RX200's line directly, and QBX, whose node is allowed, has none.
  const ChildResult status = child.Run({talven_, "status", "RX200", "QBX"});
  EXPECT_EQ(status.exitCode, 0) << status.output;
  EXPECT_EQ(status.output,
            "\"RX200\"  present (100)\n         /dev/hidraw1: " + std::string(kDenied) +
                " (see README, \"HID readers\")\n\"QBX\"    present (100)\n");
  const ChildResult json = child.Run({talven_, "--json", "status", "RX200"});
  EXPECT_NE(json.output.find(R"("access":"permission denied","denied_nodes":["/dev/hidraw1"])"),
            std::string::npos)
      << json.output;

  // atr must fail when the reader's only node is denied, naming the reader and the node.
  const ChildResult atr = child.Run({talven_, "atr", "RX200"});
  EXPECT_NE(atr.exitCode, 0);
  EXPECT_NE(atr.output.find("cannot open reader \"RX200\": /dev/hidraw1: " + std::string(kDenied)),
            std::string::npos)
      << atr.output;
  // The node a rule gave the user works.
  const ChildResult allowed = child.Run({talven_, "atr", "QBX"});
  EXPECT_EQ(allowed.exitCode, 0) << allowed.output;
}

}  // namespace
}  // namespace talven::testing
