#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# The Windows package of one build: TalvenReader-<version>-win32.zip from a
# build made with cmake/mingw-i686.cmake, -win64.zip from one made with
# cmake/mingw-x86_64.cmake. Each holds the DLL, its import library and
# module-definition file, the header, talven.exe, the license and a README
# with the lines that build a program against it and run it.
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
# The DLL's machine, from its PE header: 014C for 32-bit x86, 8664 for x64.
dll=$build/TalvenReader.dll
[[ -f $dll ]] || { echo "no $dll: build the DLL first" >&2; exit 1; }
pe=$(od -An -j60 -N4 -tu4 "$dll" | tr -d ' ')
machine=$(od -An -j$((pe + 4)) -N2 -tx2 "$dll" | tr -d ' ')
case $machine in
  014c) bits=32 triple=i686-w64-mingw32 ;;
  8664) bits=64 triple=x86_64-w64-mingw32 ;;
  *) echo "$dll: not a 32-bit or 64-bit x86 DLL (machine $machine)" >&2; exit 1 ;;
esac
name=TalvenReader-$version-win$bits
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
  printf 'TalvenReader %s for %s-bit Windows\n\n' "$version" "$bits"
  fold -s -w 75 <<<"Contact smart cards through card readers: USB HID readers ($models), \
serial readers (COM1, ...) and file-backed cards (FILECARD<n>, reading CardImage<n> in the \
current directory)." | sed 's/ *$//'
  cat <<README

  TalvenReader.dll    the library: eight __stdcall functions, exported
                      undecorated at ordinals 1 to 8
  TalvenReader.lib    its import library, for MinGW and MSVC
  TalvenReader.def    the module-definition file: names and ordinals
  talvenreader.h      the C header: every function and result documented
  talven.exe          the command-line tool: talven --help
  LICENSE.txt         the BSD 3-Clause license, under which all of this
                      is released

A first call: talven des encrypt 133457799BBCDFF1 0123456789ABCDEF
prints 85E813540F0AB405. talven status COM1 tells whether a reader is there.
The DLL needs only Windows' own DLLs (kernel32, msvcrt, setupapi).

Building a program against it: a C or C++ file (app.c here) that includes
talvenreader.h, compiled in this folder (or with -I and the path of this
folder), linked with TalvenReader.lib; app.exe then runs with
TalvenReader.dll beside it or on the PATH.

  MinGW-w64 (cross-compiling on Linux; on Windows the same line with gcc):
    $triple-gcc -I. app.c TalvenReader.lib -o app.exe
README
  if ((bits == 32)); then
    cat <<'README'
  MSVC (a Developer Command Prompt for x86; not tested):
    cl /I. app.c TalvenReader.lib
  TalvenReader.lib maps the decorated names that 32-bit callers use
  (_CT_open@4, ...) to the DLL's undecorated exports, so build against it:
  an import library that lib /def makes of TalvenReader.def does not.
README
  else
    cat <<'README'
  MSVC (a Developer Command Prompt for x64; not tested):
    cl /I. app.c TalvenReader.lib
  Should link.exe not take this TalvenReader.lib (MinGW made it), make one
  of its own from the module-definition file first:
    lib /def:TalvenReader.def /machine:x64 /out:TalvenReader.lib
README
  fi
  cat <<README

Running it on Linux under Wine (the wine32:i386 package runs 32-bit
programs), with TalvenReader.dll beside app.exe:
    wine app.exe FILECARD1
  reads CardImage1 in the current folder. A serial reader is a COM port:
  Wine maps COMn to the device that \$WINEPREFIX/dosdevices/comn links to
  (\$WINEPREFIX is ~/.wine unless set). TalvenReader's Linux tool
  talven-sim serves a simulated reader behind such a link:
    talven-sim --link "\${WINEPREFIX:-\$HOME/.wine}/dosdevices/com5" -- wine app.exe COM5
README
} >"$work/$name/README.txt"
cp "$root/LICENSE" "$work/$name/LICENSE.txt"
sed -i 's/$/\r/' "$work/$name/README.txt" "$work/$name/LICENSE.txt"  # Windows line ends

rm -f "$out/$name.zip"
(cd "$work" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
echo "$out/$name.zip"
