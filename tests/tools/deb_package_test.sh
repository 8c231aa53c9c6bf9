#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# Builds the Debian packages of debian/ as a distribution would
# (dpkg-buildpackage, in a copy of the source tree so that the checkout stays
# clean), checks them with lintian, installs them, runs the smoke test they
# carry (debian/tests/smoke), and purges them: every path they owned must then
# be as it was before, nothing of theirs left.
# Installs packages, so runs as root only, and never where one of them is
# already installed.
#   deb_package_test.sh SOURCE_DIR
set -u
source_dir=$(realpath "$1")
source "$(dirname "$0")/expect.sh"
packages=(libtalvenreader1 libtalvenreader-dev libifd-talven talvenreader-tools python3-talvenreader)

skip() {
  echo "SKIPPED: $*"
  exit 77
}
[[ $(id -u) -eq 0 ]] || skip "installing the packages takes root"
for tool in dpkg-buildpackage dpkg-checkbuilddeps dh lintian dpkg-deb pkg-config; do
  command -v "$tool" >/dev/null ||
    skip "$tool is not installed (dpkg-dev, debhelper, lintian, pkgconf: scripts/install-deps.sh)"
done
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)
  [[ -z $status || ${status:1:1} == n ]] ||
    skip "$package is installed already; the test installs and purges its own"
done
missing=$(cd "$source_dir" && dpkg-checkbuilddeps 2>&1) ||
  skip "build dependencies missing: ${missing##*: }"

work=$(mktemp -d)
installed=
cleanup() {
  if [[ -n $installed ]]; then
    dpkg --purge "${packages[@]}" >"$work/purge.log" 2>&1 || cat "$work/purge.log"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
log() {  # the last lines of a log, to say why a step failed
  echo "---- $1"
  tail -n 60 "$1"
}

# The source tree as git knows it (tracked and new files, as they are now), or
# all but build/ where it is no git checkout.
tree=$work/talvenreader
mkdir "$tree"
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    tar -C "$source_dir" --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -C "$tree" -xf -
else
  tar -C "$source_dir" --exclude=./.git --exclude=./build -cf - . | tar -C "$tree" -xf -
fi

# Two jobs, and the compiler cache where there is one: its own folder (debhelper
# gives the build a HOME of its own), and the copy's path, which differs from
# run to run, left out of the flags and of the cache's keys.
build_env=(DEB_BUILD_OPTIONS="parallel=2 ${DEB_BUILD_OPTIONS-}")
if cache_dir=$(ccache -k cache_dir 2>/dev/null) && [[ -n $cache_dir ]]; then
  build_env+=(CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
              CCACHE_DIR="$cache_dir" CCACHE_BASEDIR="$tree" CCACHE_NOHASHDIR=true
              DEB_CFLAGS_STRIP="-ffile-prefix-map=$tree=."
              DEB_CXXFLAGS_STRIP="-ffile-prefix-map=$tree=.")
fi
if ! (cd "$tree" && env "${build_env[@]}" dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1; then
  fail "dpkg-buildpackage -us -uc -b failed"
  log "$work/build.log"
  finish
  exit 1
fi
debs=()
for package in "${packages[@]}"; do
  deb=$(find "$work" -maxdepth 1 -name "${package}_*.deb" -print -quit)
  [[ -n $deb ]] || fail "dpkg-buildpackage made no $package"
  debs+=("$deb")
done
((${#debs[@]} == ${#packages[@]})) || { finish; exit 1; }
echo "built: $(cd "$work" && echo *.deb)"

changes=$(find "$work" -maxdepth 1 -name '*.changes' -print -quit)
if ! lintian --fail-on error,warning "$changes" >"$work/lintian.log" 2>&1; then
  fail "lintian reports errors or warnings"
  cat "$work/lintian.log"
fi

# What each path of the packages was before they came: what is new must go
# with the purge, what was there (/usr/bin, ...) must stay.
declare -A existed=()
for deb in "${debs[@]}"; do
  while read -r path; do
    path=/${path#./}
    path=${path%/}
    [[ -z $path ]] && continue
    [[ -e $path || -L $path ]] && existed[$path]=1 || existed[$path]=0
  done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t)
done

installed=yes
if ! dpkg -i "${debs[@]}" >"$work/install.log" 2>&1; then
  fail "dpkg -i failed"
  log "$work/install.log"
  finish
  exit 1
fi

owned=$(dpkg -L "${packages[@]}")
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
drivers=$(pkg-config --variable=usbdropdir libpcsclite 2>/dev/null || echo /usr/lib/pcsc/drivers)
for path in /usr/lib/"$multiarch"/libTalvenReader.so.1.0.0 \
  "$drivers"/ifd-talven.bundle/Contents/Info.plist \
  "$drivers"/ifd-talven.bundle/Contents/Linux/libifd-talven.so \
  "$drivers"/serial/libifd-talven.so /usr/lib/udev/rules.d/60-talvenreader.rules \
  /usr/bin/talven /usr/share/man/man1/talven.1.gz \
  /usr/lib/python3/dist-packages/talvenreader/__init__.py; do
  grep -qxF "$path" <<<"$owned" && [[ -f $path ]] || fail "not installed: $path"
done
# The ldconfig trigger ran: the dynamic linker's cache knows the library.
cache=$(ldconfig -p)
grep -Eq "libTalvenReader\.so\.1 .*=> (/usr)?/lib/$multiarch/libTalvenReader\.so\.1\$" <<<"$cache" ||
  fail "the linker cache does not name libTalvenReader.so.1: $(grep -i talven <<<"$cache")"

mkdir "$work/smoke"
if ! (cd "$tree" && AUTOPKGTEST_TMP=$work/smoke debian/tests/smoke) >"$work/smoke.log" 2>&1; then
  fail "debian/tests/smoke failed"
  cat "$work/smoke.log"
fi

# The Python module in the system's python3, away from the source tree: it
# finds the library by its name.
if ! out=$(cd "$work" && talven-sim -- /usr/bin/python3 -c 'import sys, talvenreader
with talvenreader.Reader(sys.argv[1]) as reader: print(reader.reset_card().hex())' '{port}' 2>"$work/python.log") ||
  [[ $out != 3b8a800154616c76656e436172641b ]]; then
  fail "python3-talvenreader against talven-sim: $out $(cat "$work/python.log")"
fi

installed=
if ! dpkg --purge "${packages[@]}" >"$work/purge.log" 2>&1; then
  fail "dpkg --purge failed"
  log "$work/purge.log"
fi
while read -r path; do
  [[ -z $path || $path == /. ]] && continue
  if [[ ${existed[$path]-0} == 1 ]]; then
    [[ -e $path ]] || fail "the purge removed $path, which was there before"
  elif [[ -e $path || -L $path ]]; then
    fail "left after the purge: $path"
  fi
done <<<"$owned"
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)
  [[ -z $status || ${status:1:1} == n ]] || fail "$package is still known to dpkg: $status"
done
finish
