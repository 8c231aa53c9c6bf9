# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# 32-bit Windows, the library's home: builds TalvenReader.dll, and runs its
# tests under 32-bit Wine (wine32:i386) where this machine runs 32-bit programs.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TALVEN_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
find_program(TALVEN_WINE NAMES wine PATHS /usr/lib/wine /usr/lib/i386-linux-gnu/wine NO_DEFAULT_PATH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-or-skip.sh
                                  "${TALVEN_WINE}")
