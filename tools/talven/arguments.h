// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The command line of one command: its words and its --options.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talven::tool {

struct OptionSpec {
  std::string_view name;       // without the dashes: "reset"
  std::string_view valueName;  // "HEX" when the option takes a value, else empty
  std::string_view help;
};

class Arguments {
 public:
  const std::vector<std::string>& Words() const { return words_; }
  bool Has(std::string_view option) const;
  std::optional<std::string> Value(std::string_view option) const;

  // Splits `args` into words and options. An option is "--name", or
  // "--name=VALUE" / "--name VALUE" when it takes a value; "-" is a word, and
  // everything after "--" is a word. Throws InputError for an option that
  // `allowed` does not list, or a missing value.
  static Arguments Parse(std::span<const std::string> args, std::span<const OptionSpec> allowed);

 private:
  std::vector<std::string> words_;
  std::vector<std::pair<std::string, std::string>> options_;
};

}  // namespace talven::tool
