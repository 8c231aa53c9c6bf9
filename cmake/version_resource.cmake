# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# The Windows version resource (VERSIONINFO) of a DLL or program of ours, made
# of project()'s version at configure time: Explorer's "Details" and the
# installers that compare versions read it.
#   talven_add_version_resource(TARGET DLL|APP DESCRIPTION)
function(talven_add_version_resource target kind description)
  set(TALVEN_RC_FILE_TYPE VFT_${kind})
  set(TALVEN_RC_DESCRIPTION ${description})
  set(TALVEN_RC_INTERNAL_NAME ${target})
  if(kind STREQUAL "DLL")
    set(TALVEN_RC_FILE_NAME ${target}.dll)
  else()
    set(TALVEN_RC_FILE_NAME ${target}.exe)
  endif()
  set(rc ${PROJECT_BINARY_DIR}/version_resource/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_resource.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
