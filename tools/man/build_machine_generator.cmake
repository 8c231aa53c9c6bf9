# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# The man page generator of a cross build. It runs at build time, so it is
# built for the build machine: the same sources in a build folder of its own
# (man-generator/), by the build machine's compilers
# (TALVEN_BUILD_MACHINE_C_COMPILER and _CXX_COMPILER, CMake's choice when
# empty). The compiler flags and pkg-config settings in the environment are the
# target's, so they stay out of its configure. Sets TALVEN_MAN_GENERATOR to the
# program, which the target man_generator builds.
set(TALVEN_MAN_GENERATOR_DIR ${PROJECT_BINARY_DIR}/man-generator)
set(TALVEN_MAN_GENERATOR ${TALVEN_MAN_GENERATOR_DIR}/tools/make_man_pages)
set(TALVEN_MAN_GENERATOR_ARGS -DCMAKE_BUILD_TYPE=Release -DTALVEN_TESTS=OFF -DTALVEN_BENCH=OFF)
foreach(lang C CXX)
  if(TALVEN_BUILD_MACHINE_${lang}_COMPILER)
    list(APPEND TALVEN_MAN_GENERATOR_ARGS
         -DCMAKE_${lang}_COMPILER=${TALVEN_BUILD_MACHINE_${lang}_COMPILER})
  endif()
  if(CMAKE_${lang}_COMPILER_LAUNCHER)
    list(APPEND TALVEN_MAN_GENERATOR_ARGS
         -DCMAKE_${lang}_COMPILER_LAUNCHER=${CMAKE_${lang}_COMPILER_LAUNCHER})
  endif()
endforeach()
set(TALVEN_TARGET_ENVIRONMENT CC CXX CFLAGS CXXFLAGS CPPFLAGS LDFLAGS CMAKE_TOOLCHAIN_FILE
                              PKG_CONFIG_PATH PKG_CONFIG_LIBDIR PKG_CONFIG_SYSROOT_DIR)
list(TRANSFORM TALVEN_TARGET_ENVIRONMENT PREPEND --unset=)
add_custom_target(man_generator
  COMMAND ${CMAKE_COMMAND} -E env ${TALVEN_TARGET_ENVIRONMENT}
          ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${TALVEN_MAN_GENERATOR_DIR}
                           -G ${CMAKE_GENERATOR} ${TALVEN_MAN_GENERATOR_ARGS}
  COMMAND ${CMAKE_COMMAND} --build ${TALVEN_MAN_GENERATOR_DIR} --target make_man_pages
  BYPRODUCTS ${TALVEN_MAN_GENERATOR}
  COMMENT "Building the man page generator for the build machine"
  VERBATIM)
