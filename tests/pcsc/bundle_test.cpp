// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The driver's USB bundle as the build makes it from the model table: pcscd
// reads Info.plist line by line, so each value stands on a line of its own,
// and the three arrays name the models in one order.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "reader/reader_models.h"

namespace talven {
namespace {

namespace fs = std::filesystem;

// The values of each key's <string> or <array> of <string>s, one per line.
std::map<std::string, std::vector<std::string>> ReadPlist(const fs::path& path) {
  std::map<std::string, std::vector<std::string>> keys;
  std::ifstream file(path);
  std::string key;
  for (std::string line; std::getline(file, line);) {
    const std::size_t start = line.find_first_not_of('\t');
    const std::string text = start == std::string::npos ? "" : line.substr(start);
    const auto inner = [&](const std::string& tag) -> std::optional<std::string> {
      const std::string open = "<" + tag + ">", close = "</" + tag + ">";
      if (!text.starts_with(open) || !text.ends_with(close)) return std::nullopt;
      return text.substr(open.size(), text.size() - open.size() - close.size());
    };
    if (const auto name = inner("key")) {
      key = *name;
    } else if (const auto value = inner("string")) {
      keys[key].push_back(*value);
    } else {
      EXPECT_EQ(text.find("<string>"), std::string::npos) << "not alone on its line: " << line;
    }
  }
  return keys;
}

TEST(UsbBundle, ListsEveryModelOnceWithItsIdsAndHoldsTheDriver) {
  const fs::path bundle = TALVEN_PCSC_BUNDLE;
  auto keys = ReadPlist(bundle / "Contents/Info.plist");
  ASSERT_EQ(keys["CFBundleExecutable"].size(), 1u);
  EXPECT_TRUE(fs::is_regular_file(bundle / "Contents/Linux" / keys["CFBundleExecutable"][0]));

  const std::size_t count = models::kHidModels.size();
  ASSERT_EQ(keys["ifdVendorID"].size(), count);
  ASSERT_EQ(keys["ifdProductID"].size(), count);
  ASSERT_EQ(keys["ifdFriendlyName"].size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    const models::HidModel& model = models::kHidModels[i];
    char vendor[8], product[8];
    std::snprintf(vendor, sizeof vendor, "0x%04X", unsigned{models::kHidVendorId});
    std::snprintf(product, sizeof product, "0x%04X", unsigned{model.productId});
    EXPECT_EQ(keys["ifdVendorID"][i], vendor);
    EXPECT_EQ(keys["ifdProductID"][i], product);
    EXPECT_EQ(keys["ifdFriendlyName"][i], "Talven " + std::string(model.description));
  }
}

}  // namespace
}  // namespace talven
