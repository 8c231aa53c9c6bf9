# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# Compiler warnings for our own targets only: never for a consumer of the
# library, nor for code built from elsewhere (GoogleTest's sources in the
# Windows builds). Errors only when TALVEN_WERROR is on, so that a compiler
# newer or older than ours never breaks a user's build over a warning.

set(TALVEN_WARNINGS -Wall -Wextra)
# clang checks the locks against their annotations (sync/thread_annotations.h):
# a field touched without its lock, a function called without the lock it
# requires, a lock not given back.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND TALVEN_WARNINGS -Wthread-safety)
endif()

# Adds the warnings to every compiled target defined in this source tree,
# whichever CMakeLists.txt defined it; call once, at the end of the top level.
function(talven_apply_warnings)
  set(directories ${PROJECT_SOURCE_DIR})
  while(directories)
    list(POP_FRONT directories directory)
    get_directory_property(source_dir DIRECTORY ${directory} SOURCE_DIR)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source_dir}" NORMALIZE inside)
    if(NOT inside)
      continue()
    endif()
    get_directory_property(subdirectories DIRECTORY ${directory} SUBDIRECTORIES)
    list(APPEND directories ${subdirectories})
    get_directory_property(targets DIRECTORY ${directory} BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:${TALVEN_WARNINGS}>)
        if(TALVEN_WERROR)
          target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-Werror>)
        endif()
      endif()
    endforeach()
  endwhile()
endfunction()
