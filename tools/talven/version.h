// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What --version prints. The version is project()'s in CMakeLists.txt, which
// the build hands in (TALVEN_PROJECT_VERSION): it is written nowhere else.
#pragma once

#include <ostream>
#include <string_view>

namespace talven::tool {

inline constexpr std::string_view kProjectVersion = TALVEN_PROJECT_VERSION;

inline void PrintVersion(std::ostream& out, std::string_view program) {
  out << program << ' ' << kProjectVersion << '\n'
      << "Copyright 2026 The TalvenReader developers\n"
      << "License BSD-3-Clause\n";
}

}  // namespace talven::tool
