#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# Installs the Debian packages that building and testing TalvenReader need,
# the one list of them; says what it installs, and installs nothing that is
# already there.
#   install-deps.sh          everything scripts/test.sh uses
#   install-deps.sh demo     what scripts/demo.sh needs: a compiler and CMake
# Runs apt-get directly as root, through sudo otherwise. For the 32-bit Wine
# (wine32:i386) and the i386 cross build of the Debian packages (the :i386
# build dependencies) it adds the i386 architecture to dpkg when that is missing.
set -euo pipefail

demo=(cmake ninja-build g++)
test=("${demo[@]}" clang libclang-rt-14-dev clang-format libgtest-dev libbenchmark-dev libssl-dev
      g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686
      wine wine64 wine32:i386 valgrind pkgconf dpkg-dev debhelper dh-python lintian file ccache mypy
      pcscd libpcsclite-dev python3-pyscard opensc pcsc-tools umockdev libumockdev-dev
      groff-base man-db reuse abigail-tools faketime python3-pefile systemd
      crossbuild-essential-i386 libpcsclite-dev:i386 pkgconf:i386)

case ${1:-test} in
  demo) packages=("${demo[@]}") ;;
  test) packages=("${test[@]}") ;;
  *) echo "usage: install-deps.sh [test|demo]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]})) || exit 0

as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
echo "== installing: ${missing[*]}"
if [[ " ${missing[*]} " == *:i386\ * ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "== adding the i386 architecture (dpkg --add-architecture i386) for wine32"
  "${as_root[@]}" dpkg --add-architecture i386
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null
