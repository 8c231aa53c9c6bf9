// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The library's trace in a file, for tests that check its lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/temporary_directory.h"
#include "trace/trace.h"

namespace talven::testing {

// The start of every line: the library's name and the time in UTC.
inline const std::string kTraceStamp = R"(talven \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )";

// " 3B 02 14 50", as the trace writes bytes.
inline std::string TraceHex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t byte : bytes) {
    text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

// The trace written to a file in a temporary directory (the current one) for
// the object's lifetime; off again afterwards.
class TraceFile {
 public:
  TraceFile() : path_((directory_.Path() / "trace.log").string()) {
    trace::testing::UseSetting(path_.c_str());
  }
  ~TraceFile() { trace::testing::UseSetting(nullptr); }
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  const std::filesystem::path& Directory() const { return directory_.Path(); }
  std::vector<std::string> Lines() const {
    std::ifstream file(path_, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

 private:
  ScopedTemporaryDirectory directory_;
  std::string path_;
};

// Each line against its pattern (after the stamp), in order, and no more
// lines than patterns.
inline void ExpectTraceLines(const std::vector<std::string>& lines,
                             const std::vector<std::string>& patterns) {
  ASSERT_EQ(lines.size(), patterns.size()) << ::testing::PrintToString(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(kTraceStamp + patterns[i])))
        << "line " << i << ": " << lines[i] << "\n  pattern: " << patterns[i];
  }
}

}  // namespace talven::testing
