# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# 64-bit Windows: the same sources, with tests that run under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TALVEN_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
find_program(TALVEN_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT TALVEN_WINE)
  find_program(TALVEN_WINE NAMES wine64 wine)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-or-skip.sh
                                  "${TALVEN_WINE}")
