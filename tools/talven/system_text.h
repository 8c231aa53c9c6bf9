// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Text as the system gives it to the tool (arguments, reader and port names,
// paths), made UTF-8 for the JSON output. POSIX: bytes as they are (taken as
// UTF-8; the JSON writer shows what is not as U+FFFD). Windows: the narrow
// arguments and names are in the ANSI code page, converted from it; text
// that is not valid in it stays as it is. One implementation per system:
// system_text_posix.cpp, system_text_windows.cpp.
#pragma once

#include <string>
#include <string_view>

namespace talven::tool {

std::string SystemTextToUtf8(std::string_view text);

}  // namespace talven::tool
