#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# Installs the build into a temporary prefix and builds the example program
# against it twice, as an application would: with find_package(TalvenReader)
# and with pkg-config. Then runs the installed talven, and both examples
# against the installed talven-sim. The install is staged (DESTDIR) and the
# prefix moved out of the stage: the PC/SC driver goes where pcscd reads
# drivers, outside any prefix, and must stay inside this test's folder.
#   install_test.sh BUILD_DIR SOURCE_DIR GENERATOR C_COMPILER
set -u
build=$1 source=$2 generator=$3 cc=$4
source "$(dirname "$0")/expect.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
stage=$work/stage
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache CMAKE_PROJECT_VERSION)

DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  fail "cmake --install failed"
mv "$stage$prefix" "$prefix"  # the prefix as a plain install leaves it
rmdir -p "$(dirname "$stage$prefix")" 2>/dev/null
libdir=$(dirname "$(find "$prefix" -name libTalvenReader.so -print -quit)")
for file in "$libdir/libTalvenReader.so" "$libdir/libTalvenReader.so.1" \
  "$libdir/libTalvenReader.so.1.0.0" "$prefix/include/talvenreader.h" "$prefix/bin/talven" \
  "$prefix/bin/talven-sim" \
  "$libdir/cmake/TalvenReader/TalvenReaderConfig.cmake" "$libdir/pkgconfig/talvenreader.pc"; do
  [[ -f $file ]] || fail "not installed: ${file#"$prefix"/}"
done

# The PC/SC driver, where it was built: in pcscd's driver folder
# (TALVEN_PCSC_DROPDIR: absolute, or relative to the prefix), exporting the
# IFDH* entry points alone, and the example reader.conf.d file naming it.
# Nothing else lies outside the prefix.
dropdir=$(cache TALVEN_PCSC_DROPDIR)
if [[ -z $dropdir ]]; then
  outside=$(find "$stage" ! -type d 2>/dev/null)
elif [[ $dropdir == /* ]]; then
  driver_path=$dropdir/serial/libifd-talven.so
  driver=$stage$driver_path
  outside=$(find "$stage" ! -type d ! -path "$stage$dropdir/*" 2>/dev/null)
else
  driver_path=$prefix/$dropdir/serial/libifd-talven.so
  driver=$driver_path
  outside=$(find "$stage" ! -type d 2>/dev/null)
fi
[[ -z $outside ]] || fail "installed outside the prefix and the driver folder: $outside"
if [[ -f $build/pcsc/libifd-talven.so ]]; then
  [[ -f $driver ]] || fail "not installed: $driver_path"
  conf=$prefix/share/talvenreader/reader.conf.d/talven-readers.conf
  grep -q "^#LIBPATH *$driver_path\$" "$conf" 2>/dev/null || fail "$conf does not name $driver_path"
  models=$(cache TALVEN_HID_PREFIX_TEXT)
  grep -qF "($models)" "$conf" 2>/dev/null || fail "$conf does not list the models ($models)"
  others=$(nm -D --defined-only "$driver" 2>/dev/null | awk '$2 == "T" && $3 !~ /^IFDH/')
  [[ -z $others ]] || fail "the driver exports more than IFDH*: $others"
  # The USB bundle beside the serial folder: Info.plist naming the driver that
  # lies in Contents/Linux, a copy of its own.
  bundle=${driver%/serial/libifd-talven.so}/ifd-talven.bundle
  grep -q '<string>libifd-talven.so</string>' "$bundle/Contents/Info.plist" 2>/dev/null ||
    fail "not installed: ifd-talven.bundle/Contents/Info.plist naming libifd-talven.so"
  [[ -f $bundle/Contents/Linux/libifd-talven.so && ! -L $bundle/Contents/Linux/libifd-talven.so ]] ||
    fail "not installed: ifd-talven.bundle/Contents/Linux/libifd-talven.so"
fi

# The man pages, where the build made them (not in a cross or sanitizer build).
if [[ -f $build/man/talven.1 ]]; then
  for page in talven.1 talven-sim.1; do
    cmp -s "$build/man/$page" "$prefix/share/man/man1/$page" ||
      fail "not installed: share/man/man1/$page"
  done
fi

# The udev rules, where udev reads packaged ones.
grep -q 'TAG+="uaccess"' "$prefix/lib/udev/rules.d/60-talvenreader.rules" 2>/dev/null ||
  fail "not installed: lib/udev/rules.d/60-talvenreader.rules"

# The installed tool finds the installed library.
expect 0 '"COM1" +undetermined \(500\)' "$prefix/bin/talven" status COM1

# find_package
cmake -S "$source/examples" -B "$work/example" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS=-Werror \
  -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" 2>&1 || {
  fail "configuring examples/ with find_package failed"
  cat "$work/configure.log"
}
cmake --build "$work/example" >"$work/build.log" 2>&1 || {
  fail "building the example with find_package failed"
  cat "$work/build.log"
}

grep -q "PACKAGE_VERSION \"$version\"" "$libdir/cmake/TalvenReader/TalvenReaderConfigVersion.cmake" ||
  fail "the CMake package's version is not $version"

[[ -L $libdir/libTalvenReader.so.1 && -L $libdir/libTalvenReader.so ]] ||
  fail "libTalvenReader.so.1 and libTalvenReader.so should be links"

# pkg-config, where it is installed
examples=("$work/example/reset_and_send")
skipped=
if command -v pkg-config >/dev/null; then
  export PKG_CONFIG_PATH=$libdir/pkgconfig
  read -ra flags <<<"$(pkg-config --cflags --libs talvenreader)"
  "$cc" -Wall -Wextra -Werror -o "$work/reset_and_send_pc" "$source/examples/reset_and_send.c" \
    "${flags[@]}" -Wl,-rpath,"$(pkg-config --variable=libdir talvenreader)" ||
    fail "compiling the example with pkg-config failed"
  examples+=("$work/reset_and_send_pc")
  [[ $(pkg-config --modversion talvenreader) == "$version" ]] ||
    fail "talvenreader.pc has version $(pkg-config --modversion talvenreader), not $version"
  # Without a RUNPATH the program finds a library in a prefix of one's own
  # through LD_LIBRARY_PATH, as README says.
  "$cc" -o "$work/reset_and_send_env" "$source/examples/reset_and_send.c" "${flags[@]}" ||
    fail "compiling the example with pkg-config, without a RUNPATH, failed"
  expect 2 'usage: .*reset_and_send' env LD_LIBRARY_PATH="$libdir" "$work/reset_and_send_env"
else
  skipped="pkg-config is not installed (pkgconf): the pkg-config file was not tried"
fi

for example in "${examples[@]}"; do
  expect 2 'usage: .*reset_and_send' "$example"
  expect 1 'cannot open reader /no/such/port' "$example" /no/such/port
  expect 0 '^ICC_reset: 9000, ATR 3B 8A 80 01 54 61 6C 76 65 6E 43 61 72 64 1B$' \
    "$prefix/bin/talven-sim" -- "$example" {port}
  expect 0 '^GET CHALLENGE: 9000, data( [0-9A-F]{2}){8}$' "$prefix/bin/talven-sim" -- "$example" {port}
done

finish || exit 1
if [[ -n $skipped ]]; then
  echo "SKIPPED: $skipped"
  exit 77
fi
