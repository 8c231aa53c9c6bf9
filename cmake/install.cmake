# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# What `cmake --install` puts where: the shared library and its header, the
# tools and their man pages, a CMake package (find_package(TalvenReader) gives the target
# TalvenReader::TalvenReader) and a pkg-config file (talvenreader.pc).
# Windows: TalvenReader.dll, its import library TalvenReader.lib and the
# module-definition file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(FILES ${PROJECT_SOURCE_DIR}/include/talvenreader.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    install(TARGETS TalvenReader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # The import library that maps decorated __stdcall names (made by dlltool),
    # not the linker's.
    install(FILES ${TALVEN_I686_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  else()
    install(TARGETS TalvenReader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
                                 ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
  install(FILES ${TALVEN_DEF_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set(TALVEN_INSTALLED_LIBRARY ${CMAKE_INSTALL_BINDIR}/TalvenReader.dll)
  set(TALVEN_CONFIG_IMPORT_LIBRARY
      "set_target_properties(TalvenReader::TalvenReader PROPERTIES\n    IMPORTED_IMPLIB \"\${PACKAGE_PREFIX_DIR}/${CMAKE_INSTALL_LIBDIR}/TalvenReader.lib\")")
else()
  # libTalvenReader.so.1.0.0, its SONAME link libTalvenReader.so.1 and, for
  # building against it, libTalvenReader.so.
  install(TARGETS TalvenReader LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set(TALVEN_SONAME
      ${CMAKE_SHARED_LIBRARY_PREFIX}TalvenReader${CMAKE_SHARED_LIBRARY_SUFFIX}.${PROJECT_VERSION_MAJOR})
  set(TALVEN_INSTALLED_LIBRARY ${CMAKE_INSTALL_LIBDIR}/${TALVEN_SONAME})
  set(TALVEN_CONFIG_IMPORT_LIBRARY
      "set_target_properties(TalvenReader::TalvenReader PROPERTIES IMPORTED_SONAME ${TALVEN_SONAME})")
endif()

foreach(tool talven talven-sim)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The tools' man pages, made at build time of their --help (tools/man/).
if(TARGET man_pages)
  install(FILES ${PROJECT_BINARY_DIR}/man/talven.1 ${PROJECT_BINARY_DIR}/man/talven-sim.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The PC/SC driver (pcsc/), in pcsc-lite's driver folder whatever the prefix
# (TALVEN_PCSC_DROPDIR, pcsc/CMakeLists.txt): "serial" below it, where
# reader.conf.d entries name it, and an example reader.conf.d file, every line
# commented out, to copy and edit; and the driver's USB bundle, through which
# pcscd loads it for a HID reader that is plugged in. The bundle holds a copy
# of its own: pcscd counts the readers of each driver file apart, so one file
# loaded both ways would give two readers the same slot.
if(TARGET ifd-talven)
  install(TARGETS ifd-talven LIBRARY DESTINATION ${TALVEN_PCSC_DRIVER_DIR})
  install(FILES ${TALVEN_PCSC_BUILD_BUNDLE}/Contents/Info.plist
          DESTINATION ${TALVEN_PCSC_BUNDLE_DIR}/Contents)
  install(TARGETS ifd-talven LIBRARY DESTINATION ${TALVEN_PCSC_BUNDLE_DIR}/Contents/Linux)
  # Written at install time: LIBPATH names the driver where it is installed (a
  # relative folder is below the prefix given then); the models are those of
  # the table (cmake/hid_models.cmake).
  if(IS_ABSOLUTE ${TALVEN_PCSC_DRIVER_DIR})
    set(driver_dir ${TALVEN_PCSC_DRIVER_DIR})
  else()
    set(driver_dir "\${CMAKE_INSTALL_PREFIX}/${TALVEN_PCSC_DRIVER_DIR}")
  endif()
  install(CODE "set(TALVEN_PCSC_DRIVER_PATH \"${driver_dir}/libifd-talven.so\")
    set(TALVEN_HID_PREFIX_TEXT \"${TALVEN_HID_PREFIX_TEXT}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/pcsc/talven-readers.conf.in\"
                   \"${PROJECT_BINARY_DIR}/talven-readers.conf\" @ONLY)")
  install(FILES ${PROJECT_BINARY_DIR}/talven-readers.conf
          DESTINATION ${CMAKE_INSTALL_DATADIR}/talvenreader/reader.conf.d)
endif()

# The udev rules that give the HID readers' hidraw nodes to the user at the
# seat and to pcscd (cmake/udev_rules.cmake), where udev reads packaged rules.
if(NOT WIN32)
  install(FILES ${TALVEN_UDEV_RULES_FILE} DESTINATION lib/udev/rules.d)
endif()

# CMake package, relocatable: paths are relative to where the config lies.
set(TALVEN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TalvenReader)
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/TalvenReaderConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TalvenReaderConfig.cmake
  INSTALL_DESTINATION ${TALVEN_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR TALVEN_INSTALLED_LIBRARY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TalvenReaderConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TalvenReaderConfig.cmake
              ${PROJECT_BINARY_DIR}/TalvenReaderConfigVersion.cmake
        DESTINATION ${TALVEN_CMAKE_DIR})

# pkg-config file, written at install time with the prefix given then: absolute
# paths, which pkg-config leaves out of --cflags and --libs where they are the
# system's own folders (/usr/include, /usr/lib/<triplet>), so that a program
# built against the installed library gets -lTalvenReader and nothing more.
set(TALVEN_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_${kind}})
    set(TALVEN_PC_${kind} ${CMAKE_INSTALL_${kind}})
  else()
    set(TALVEN_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
install(CODE "set(TALVEN_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(TALVEN_PC_LIBDIR [=[${TALVEN_PC_LIBDIR}]=])
    set(TALVEN_PC_INCLUDEDIR [=[${TALVEN_PC_INCLUDEDIR}]=])
    set(PROJECT_VERSION ${PROJECT_VERSION})
    configure_file(\"${PROJECT_SOURCE_DIR}/cmake/talvenreader.pc.in\"
                   \"${PROJECT_BINARY_DIR}/talvenreader.pc\" @ONLY)")
install(FILES ${PROJECT_BINARY_DIR}/talvenreader.pc DESTINATION ${TALVEN_PC_DIR})

# The package works for a consumer: install it into a temporary prefix and
# build examples/ against it (sanitizer builds would need their run-time).
if(TALVEN_TESTS AND NOT WIN32 AND NOT TALVEN_SANITIZE)
  add_test(NAME install_and_consume
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tools/install_test.sh ${PROJECT_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR} ${CMAKE_GENERATOR} ${CMAKE_C_COMPILER})
  set_tests_properties(install_and_consume PROPERTIES SKIP_RETURN_CODE 77)
  # Every version shown, against project()'s.
  if(TARGET talven-sim)
    add_test(NAME one_version
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tools/one_version_test.sh ${PROJECT_VERSION}
                     ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} $<TARGET_FILE:TalvenReader>
                     $<TARGET_FILE:talven> $<TARGET_FILE:talven-sim>)
  endif()
elseif(TALVEN_TESTS AND WIN32)
  get_filename_component(TALVEN_TOOLCHAIN ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR
                         ${PROJECT_SOURCE_DIR})
  add_test(NAME install_and_consume
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tools/install_windows_test.sh
                   ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${TALVEN_TOOLCHAIN}
                   ${CMAKE_GENERATOR})
  # The version resources of the DLL and of talven.exe, against project()'s.
  add_test(NAME version_resource
           COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/windows/version_resource_test.py
                   ${PROJECT_VERSION} $<TARGET_FILE:TalvenReader> $<TARGET_FILE:talven>)
  set_tests_properties(version_resource PROPERTIES SKIP_RETURN_CODE 77)
endif()
