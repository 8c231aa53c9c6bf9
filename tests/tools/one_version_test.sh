#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# The version is written once, in project() of CMakeLists.txt; everything
# that shows a version must show that one (the pkg-config file, made at
# install time, is checked by install_test.sh; the Windows version resources
# by tests/windows/version_resource_test.py).
#   one_version_test.sh VERSION SOURCE_DIR BUILD_DIR LIBRARY TALVEN TALVEN_SIM
set -u
version=$1 source=$2 build=$3 library=$4 talven=$5 talven_sim=$6
source "$(dirname "$0")/expect.sh"
major=${version%%.*}

# The Debian changelog's upstream version: the version without an epoch
# ("1:") and without the Debian revision ("-1").
changelog_version() {
  local full
  full=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version 2>/dev/null) || return
  full=${full#*:}
  echo "${full%-*}"
}

# Each row: what shows the version | what it should show | what it shows.
while IFS='|' read -r what want got; do
  checks=$((checks + 1))
  [[ $got == "$want" ]] || fail "$what shows \"$got\", not \"$want\""
done <<ROWS
the SONAME|libTalvenReader.so.$major|$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
the library's file|libTalvenReader.so.$version|$(basename "$(readlink -f "$library")")
talven --version|talven $version|$("$talven" --version | head -n 1)
talven-sim --version|talven-sim $version|$("$talven_sim" --version | head -n 1)
the CMake package|$version|$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/TalvenReaderConfigVersion.cmake")
debian/changelog|$version|$(changelog_version)
NEWS.md's newest entry|## $version|$(grep -m1 '^## ' "$source/NEWS.md")
ROWS

# --version says who holds the copyright and under which license, in both tools.
for tool in "$talven" "$talven_sim"; do
  expect 0 'Copyright 2026 The TalvenReader developers' "$tool" --version
  expect 0 '^License BSD-3-Clause$' "$tool" --version
done
# After a command --version is an unknown option of it, not the version.
expect 2 'unknown option' "$talven" status --version

finish
