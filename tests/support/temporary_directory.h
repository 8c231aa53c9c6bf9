// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A fresh directory that is the current directory for the object's lifetime;
// afterwards the previous one is current again and the directory is removed
// with everything in it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace talven::testing {

class ScopedTemporaryDirectory {
 public:
  ScopedTemporaryDirectory() : previous_(std::filesystem::current_path()) {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::mt19937_64 random(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // Parallel test processes may race for a name: take the first that is new.
    do {
      path_ = base / ("talven-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
    std::filesystem::current_path(path_);
  }
  ~ScopedTemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);  // Windows keeps a current directory
    std::filesystem::remove_all(path_, ignored);
  }
  ScopedTemporaryDirectory(const ScopedTemporaryDirectory&) = delete;
  ScopedTemporaryDirectory& operator=(const ScopedTemporaryDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace talven::testing
