// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/arguments.h"

#include <algorithm>

#include "tools/talven/errors.h"

namespace talven::tool {

// Linear scan over the parsed options; true when the option appeared at least once, with or
// without a value.
bool Arguments::Has(std::string_view option) const {
  return std::ranges::any_of(options_, [&](const auto& entry) { return entry.first == option; });
}

// With a repeated option the first occurrence wins; an option that takes no value yields an empty
// string, not nullopt.
std::optional<std::string> Arguments::Value(std::string_view option) const {
  for (const auto& [name, value] : options_) {
    if (name == option) return value;
  }
  return std::nullopt;
}

Arguments Arguments::Parse(std::span<const std::string> args, std::span<const OptionSpec> allowed) {
  Arguments parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Anything not starting with two dashes is a word, a lone "-" included. Once "--" has been
    // seen, every later argument is a word too.
    if (optionsEnded || !arg.starts_with("--")) {
      parsed.words_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name =
        arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const auto spec = std::ranges::find_if(
        allowed, [&](const OptionSpec& option) { return option.name == name; });
    if (spec == allowed.end()) throw UsageError("unknown option --" + name);
    std::string value;
    if (spec->valueName.empty()) {
      if (equals != std::string::npos) throw UsageError("--" + name + " takes no value");
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // Takes the next argument as the value even when it starts with dashes, and advances i so
      // the loop does not read it again.
      value = args[++i];
    } else {
      throw UsageError("--" + name + " needs a value (" + std::string(spec->valueName) + ")");
    }
    parsed.options_.emplace_back(name, std::move(value));
  }
  return parsed;
}

}  // namespace talven::tool
