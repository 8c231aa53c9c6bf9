# cpack: a Debian package of whatever `cmake --install` installs (the library,
# its header, the CMake and pkg-config files, the tools, and the PC/SC driver
# when it is built). Windows: scripts/package-windows.sh makes the zip.
if(WIN32)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvenreader)
set(CPACK_PACKAGE_VENDOR "TalvenReader")
set(CPACK_PACKAGE_CONTACT "TalvenReader developers <talvenreader@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Contact smart cards through card readers")
set(CPACK_PACKAGE_DESCRIPTION
    "A C-callable smart-card reader library for USB HID and serial card readers and \
file-backed cards, with its header, CMake and pkg-config files, and the talven and \
talven-sim tools.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# The dependencies from the programs' and libraries' own needs (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)

# The package as a user gets it: unpacked, its tools run (sanitizer builds
# would need their run-time).
if(TALVEN_TESTS AND NOT TALVEN_SANITIZE)
  add_test(NAME deb_package COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tools/deb_package_test.sh
                                         ${PROJECT_BINARY_DIR})
  set_tests_properties(deb_package PROPERTIES SKIP_RETURN_CODE 77)
endif()
