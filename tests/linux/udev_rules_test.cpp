// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The udev rules file the build makes from the model table: one rule per
// model, with the model's IDs, that gives its hidraw node to the user at the
// seat and to the group plugdev; and nothing that applies to other devices.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "reader/reader_models.h"

namespace talven {
namespace {

TEST(UdevRules, OneRulePerModelWithItsIdsAndOnlyForHidrawNodes) {
  std::ifstream file(TALVEN_UDEV_RULES_FILE);
  ASSERT_TRUE(file) << TALVEN_UDEV_RULES_FILE;
  std::vector<std::string> rules;
  bool hidrawOnly = false;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line == R"(SUBSYSTEM!="hidraw", GOTO="talvenreader_end")") hidrawOnly = true;
    if (line.find("ATTRS{idVendor}") != std::string::npos) {
      EXPECT_TRUE(hidrawOnly) << "a rule before the hidraw test: " << line;
      rules.push_back(line);
    }
  }
  ASSERT_EQ(rules.size(), models::kHidModels.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  R"(ATTRS{idVendor}=="%04x", ATTRS{idProduct}=="%04x", TAG+="uaccess", )"
                  R"(GROUP="plugdev", MODE="0660")",
                  unsigned{models::kHidVendorId}, unsigned{models::kHidModels[i].productId});
    EXPECT_EQ(rules[i], expected);
  }
}

}  // namespace
}  // namespace talven
