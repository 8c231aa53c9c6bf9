# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# What a release holds to (docs/releasing.md): the exported ABI against its
# record in api/, and the source tarball of scripts/release.sh, the same bytes
# every time. `cmake --build BUILD --target abi_record` renews the record, which
# goes with a SONAME decision.
if(WIN32 OR CMAKE_CROSSCOMPILING)
  return()
endif()

add_custom_target(abi_record
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/abi.sh renew $<TARGET_FILE:TalvenReader>
  DEPENDS TalvenReader
  COMMENT "Renewing the ABI record of the library (api/)"
  VERBATIM)

if(NOT TALVEN_TESTS)
  return()
endif()
add_test(NAME abi_check
         COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/abi.sh check $<TARGET_FILE:TalvenReader>)
# The check itself, on stand-in libraries that keep, extend and break the ABI.
add_test(NAME abi_check_cases
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tools/abi_check_test.sh ${PROJECT_SOURCE_DIR}
                 ${CMAKE_C_COMPILER} $<TARGET_SONAME_FILE_NAME:TalvenReader>)
add_test(NAME release_tarball
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tools/release_test.sh ${PROJECT_SOURCE_DIR}
                 ${PROJECT_VERSION})
set_tests_properties(abi_check abi_check_cases release_tarball PROPERTIES SKIP_RETURN_CODE 77)
