#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# The Windows package: TalvenReader-<version>-win32.zip with the 32-bit DLL,
# its import library and module-definition file, the header, talven.exe, the
# license and a short README, from a build made with cmake/mingw-i686.cmake.
#   scripts/package-windows.sh [BUILD_DIR [OUT_DIR]]   (default: build/win32, .)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/win32}" && pwd)
out=$(mkdir -p "${2:-.}" && cd "${2:-.}" && pwd)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 1; }
# The HID models' prefixes, as the build read them from reader/hid_models.inc.
models=$(sed -n 's/^TALVEN_HID_PREFIX_TEXT:INTERNAL=//p' "$build/CMakeCache.txt")
[[ -n $models ]] || { echo "no HID models in $build/CMakeCache.txt" >&2; exit 1; }
name=TalvenReader-$version-win32
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" --strip >/dev/null
mkdir "$work/$name"
for file in bin/TalvenReader.dll lib/TalvenReader.lib lib/TalvenReader.def \
  include/talvenreader.h bin/talven.exe; do
  [[ -f $work/prefix/$file ]] || { echo "the build installs no $file" >&2; exit 1; }
  cp "$work/prefix/$file" "$work/$name/"
done
{
  printf 'TalvenReader %s for 32-bit Windows\n\n' "$version"
  fold -s -w 75 <<<"Contact smart cards through card readers: USB HID readers ($models), \
serial readers (COM1, ...) and file-backed cards (FILECARD<n>, reading CardImage<n> in the \
current directory)." | sed 's/ *$//'
  cat <<'README'

  TalvenReader.dll    the library: eight __stdcall functions, exported
                      undecorated at ordinals 1 to 8
  TalvenReader.lib    import library for 32-bit callers (MinGW and MSVC
                      link against the decorated names, CT_close@4, ...)
  TalvenReader.def    the module-definition file: names and ordinals
  talvenreader.h      the C header: every function and result documented
  talven.exe          the command-line tool: talven --help
  LICENSE.txt         the BSD 3-Clause license, under which all of this
                      is released

A first call: talven des encrypt 133457799BBCDFF1 0123456789ABCDEF
prints 85E813540F0AB405. talven status COM1 tells whether a reader is there.
The DLL needs only Windows' own DLLs (kernel32, msvcrt, setupapi).
README
} >"$work/$name/README.txt"
cp "$root/LICENSE" "$work/$name/LICENSE.txt"
sed -i 's/$/\r/' "$work/$name/README.txt" "$work/$name/LICENSE.txt"  # Windows line ends

rm -f "$out/$name.zip"
(cd "$work" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
echo "$out/$name.zip"
