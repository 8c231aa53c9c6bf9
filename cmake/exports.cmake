# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# Makes the export files from api/exports.txt, the one list of exports:
#   TALVEN_DEF_FILE               TalvenReader.def: undecorated names at their ordinals
#   TALVEN_I686_IMPORT_DEF_FILE   the 32-bit import library's: CT_close@4 @1, ...
#   TALVEN_VERSION_SCRIPT         the Linux version script: these names global, all else local
set(TALVEN_EXPORT_LIST ${PROJECT_SOURCE_DIR}/api/exports.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TALVEN_EXPORT_LIST})

file(STRINGS ${TALVEN_EXPORT_LIST} talven_export_lines REGEX "^[0-9]")
set(def "LIBRARY \"TalvenReader.dll\"\nEXPORTS\n")
string(CONCAT import_def
       "; Import library for 32-bit callers: their __stdcall references carry the\n"
       "; argument size (CT_close@4), the DLL exports the undecorated names.\n"
       "LIBRARY \"TalvenReader.dll\"\nEXPORTS\n")
set(version_script "{\n  global:\n")
foreach(line ${talven_export_lines})
  if(NOT line MATCHES "^([0-9]+) +([A-Za-z_][A-Za-z0-9_]*) +([0-9]+)$")
    message(FATAL_ERROR "${TALVEN_EXPORT_LIST}: cannot read \"${line}\"")
  endif()
  string(APPEND def "  ${CMAKE_MATCH_2} @${CMAKE_MATCH_1}\n")
  string(APPEND import_def "  ${CMAKE_MATCH_2}@${CMAKE_MATCH_3} @${CMAKE_MATCH_1}\n")
  string(APPEND version_script "    ${CMAKE_MATCH_2};\n")
endforeach()
string(APPEND version_script "  local:\n    *;\n};\n")

set(TALVEN_DEF_FILE ${PROJECT_BINARY_DIR}/TalvenReader.def)
set(TALVEN_I686_IMPORT_DEF_FILE ${PROJECT_BINARY_DIR}/TalvenReader-i686-import.def)
set(TALVEN_VERSION_SCRIPT ${PROJECT_BINARY_DIR}/TalvenReader.map)
# Written only when changed, so that an unchanged list relinks nothing.
file(CONFIGURE OUTPUT ${TALVEN_DEF_FILE} CONTENT "${def}" @ONLY)
file(CONFIGURE OUTPUT ${TALVEN_I686_IMPORT_DEF_FILE} CONTENT "${import_def}" @ONLY)
file(CONFIGURE OUTPUT ${TALVEN_VERSION_SCRIPT} CONTENT "${version_script}" @ONLY)
