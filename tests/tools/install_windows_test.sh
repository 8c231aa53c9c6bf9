#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# Windows builds: installs into a temporary prefix, checks the files a Windows
# application needs, and builds the example against the installed package
# with the same cross compiler (for 32 bits this proves that the import
# library resolves the decorated __stdcall names).
#   install_windows_test.sh BUILD_DIR SOURCE_DIR TOOLCHAIN_FILE GENERATOR
set -u
build=$1 source=$2 toolchain=$3 generator=$4
source "$(dirname "$0")/expect.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install failed"
for file in bin/TalvenReader.dll bin/talven.exe lib/TalvenReader.lib lib/TalvenReader.def \
  include/talvenreader.h lib/cmake/TalvenReader/TalvenReaderConfig.cmake \
  lib/pkgconfig/talvenreader.pc; do
  [[ -f $prefix/$file ]] || fail "not installed: $file"
done

cmake -S "$source/examples" -B "$work/example" -G "$generator" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DTalvenReader_DIR="$prefix/lib/cmake/TalvenReader" >"$work/configure.log" 2>&1 || {
  fail "configuring examples/ with find_package failed"
  cat "$work/configure.log"
}
cmake --build "$work/example" >"$work/build.log" 2>&1 || {
  fail "building the example against the installed package failed"
  cat "$work/build.log"
}
[[ -f $work/example/reset_and_send.exe ]] || fail "no reset_and_send.exe"

finish
