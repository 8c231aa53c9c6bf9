// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// talven_json_check: exits 0 when standard input is one valid JSON document,
// else prints what is wrong and exits 1. For the process tests.
#include <iostream>
#include <iterator>
#include <string>

#include "tests/tools/json_check.h"

int main() {
  const std::string text(std::istreambuf_iterator<char>(std::cin), {});
  const std::string error = talven::tool::testing::JsonChecker::Check(text);
  if (error.empty()) return 0;
  std::cerr << "invalid JSON: " << error << '\n';
  return 1;
}
