#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# Builds the Debian packages of debian/ as a distribution would
# (dpkg-buildpackage, in copies of the source tree so that the checkout stays
# clean) and checks what a sponsor checks:
#   - lintian: no error, no warning, and no pedantic tag that debian/ has not
#     judged (an override with its reason);
#   - a second build in another folder, with another umask, time zone and
#     date (faketime), gives bit-identical packages, every one;
#   - the cross build for i386 (dpkg-buildpackage -a i386) succeeds, man
#     pages included (skipped, with the reason, where i386 cannot be had);
#   - installing only the library and the tools (apt, from a folder of the
#     packages) brings the udev rules, which name no group the system lacks;
#   - the packages install, the tests they carry pass (debian/tests: smoke,
#     and pcscd, the installed driver under a private pcscd), and the purge
#     leaves every path they owned as it was before.
# Installs packages onto this machine, so runs only when asked
# (TALVEN_TEST_INSTALLS=1, which scripts/test.sh sets), as root, and never
# where one of them is already installed. Takes about as long as two package
# builds with a warm compiler cache (the second and the cross build reuse it).
#   deb_package_test.sh SOURCE_DIR
#   deb_package_test.sh --build SOURCE_DIR DIR [dpkg-buildpackage options...]
#     the build alone, as the test runs it in the background
set -u
# copy_tree DIR: the source tree as git knows it (tracked and new files, as
# they are now), or all but build/ where it is no git checkout, in
# DIR/talvenreader; the packages land in DIR.
copy_tree() {
  local tree=$1/talvenreader
  mkdir -p "$tree"
  if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
      tar -C "$source_dir" --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -C "$tree" -xf -
  else
    tar -C "$source_dir" --exclude=./.git --exclude=./build -cf - . | tar -C "$tree" -xf -
  fi
}

# build DIR [dpkg-buildpackage options...]: the binary packages of a copy of
# the tree in DIR, its log in DIR/build.log. Two jobs, and the compiler cache
# where there is one, in a folder of its own (debhelper gives the build a HOME
# of its own). dpkg's flags map the tree's path to "." (-ffile-prefix-map), and
# ccache leaves the mapped path out of its key, so that a copy in another
# folder hits the cache where, and only where, its objects would be the same.
build() {
  local dir=$1
  shift
  copy_tree "$dir"
  local build_env=(DEB_BUILD_OPTIONS="parallel=2 ${DEB_BUILD_OPTIONS-}")
  if [[ -n $cache_dir ]]; then
    build_env+=(CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
                CCACHE_DIR="$cache_dir" CCACHE_BASEDIR="$dir/talvenreader")
  fi
  (cd "$dir/talvenreader" && env "${build_env[@]}" dpkg-buildpackage -us -uc -b "$@") \
    >"$dir/build.log" 2>&1
}
cache_dir=$(ccache -k cache_dir 2>/dev/null) || cache_dir=

if [[ ${1-} == --build ]]; then
  source_dir=$(realpath "$2")
  build "${@:3}"
  exit
fi

source_dir=$(realpath "$1")
source "$(dirname "$0")/expect.sh"
packages=(libtalvenreader1 libtalvenreader-dev libifd-talven talvenreader-tools talvenreader-udev
          python3-talvenreader)
started=$SECONDS

skip() {
  echo "SKIPPED: $*"
  exit 77
}
[[ ${TALVEN_TEST_INSTALLS-} == 1 ]] ||
  skip "installs packages onto this machine; runs with TALVEN_TEST_INSTALLS=1 (scripts/test.sh sets it)"
[[ $(id -u) -eq 0 ]] || skip "installing the packages takes root"
for tool in dpkg-buildpackage dpkg-checkbuilddeps dpkg-scanpackages dh lintian dpkg-deb apt-get \
  pkg-config faketime getent; do
  command -v "$tool" >/dev/null ||
    skip "$tool is not installed (dpkg-dev, debhelper, lintian, pkgconf, faketime: scripts/install-deps.sh)"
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
background=()
cleanup() {  # a build still running in the background, in a process group of its own
  for pid in "${background[@]}"; do kill -- "-$pid" 2>/dev/null && wait "$pid"; done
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


# The packages as the test installs them, and the two others built in the
# background beside the checks that need no compiler.
timer=$SECONDS
if ! (umask 022 && TZ=UTC build "$work/a"); then
  fail "dpkg-buildpackage -us -uc -b failed"
  log "$work/a/build.log"
  finish
  exit 1
fi
echo "built in $((SECONDS - timer)) s: $(cd "$work/a" && echo *.deb)"
debs=()
for package in "${packages[@]}"; do
  deb=$(find "$work/a" -maxdepth 1 -name "${package}_*.deb" -print -quit)
  [[ -n $deb ]] || fail "dpkg-buildpackage made no $package"
  debs+=("$deb")
done
((${#debs[@]} == ${#packages[@]})) || { finish; exit 1; }
# No file of any package (debug symbols included) names the folder it was
# built in.
for deb in "$work"/a/*.deb; do
  mkdir -p "$work/contents/${deb##*/}"
  dpkg-deb -x "$deb" "$work/contents/${deb##*/}"
done
named=$(grep -rlF "$work/a" "$work/contents")
[[ -z $named ]] || fail "files that name the build folder: ${named//"$work/contents/"/}"

# The same build in a deeper folder of another name, with another umask, time
# zone and clock (a year and a day ahead). stat() reads the files' true times
# (NO_FAKE_STAT), or ninja would find its manifest forever out of date.
setsid env TZ=Pacific/Kiritimati NO_FAKE_STAT=1 faketime -f +366d \
  bash -c 'umask 002 && exec bash "$@"' - "$0" --build "$source_dir" "$work/b/elsewhere" &
background+=($!)
reproduced=$!

# The cross build, where this machine can have i386 packages and their build
# dependencies.
cross_reason=
if [[ $(dpkg --print-architecture) == i386 ]]; then
  cross_reason="this machine is i386 itself: its build above is the i386 build"
elif ! dpkg --print-foreign-architectures | grep -qx i386; then
  cross_reason="the i386 architecture is not added to dpkg (dpkg --add-architecture i386)"
elif ! missing=$(cd "$source_dir" && dpkg-checkbuilddeps -a i386 2>&1); then
  cross_reason="cross build dependencies missing: ${missing##*: } (scripts/install-deps.sh)"
fi
if [[ -z $cross_reason ]]; then
  setsid bash "$0" --build "$source_dir" "$work/i386" -a i386 &
  background+=($!)
  crossed=$!
else
  echo "SKIPPED (cross build for i386): $cross_reason"
fi

changes=$(find "$work/a" -maxdepth 1 -name '*.changes' -print -quit)
if ! lintian --pedantic --fail-on error,warning,pedantic "$changes" >"$work/lintian.log" 2>&1; then
  fail "lintian reports errors, warnings or pedantic tags that debian/ has not judged"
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

# Only the library and the tools, by apt from a folder of the packages: the
# udev rules come with them.
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/parts"
(cd "$work/a" && dpkg-scanpackages --multiversion . >Packages 2>/dev/null)
echo "deb [trusted=yes] file:$work/a ./" >"$work/apt/sources.list"
apt_options=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts="$work/apt/parts"
             -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache"
             -o APT::Sandbox::User=root -o DPkg::Lock::Timeout=600 -q -y)
installed=yes
if ! { apt-get "${apt_options[@]}" update &&
       DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" --no-install-recommends \
         install libtalvenreader1 talvenreader-tools; } >"$work/apt.log" 2>&1; then
  fail "apt-get install libtalvenreader1 talvenreader-tools failed"
  log "$work/apt.log"
fi
rules=/usr/lib/udev/rules.d/60-talvenreader.rules
[[ $(dpkg-query -S "$rules" 2>/dev/null) == "talvenreader-udev: $rules" && -f $rules ]] ||
  fail "installing the library and the tools brought no $rules of talvenreader-udev"
# Every group and user the rules name is one this system has.
while read -r kind name; do
  getent "$kind" "$name" >/dev/null || fail "$rules names the $kind $name, which this system lacks"
done < <(grep -oE '(GROUP|OWNER)[:]?="[^"]*"' "$rules" 2>/dev/null |
  sed -E 's/^GROUP:?="(.*)"$/group \1/; s/^OWNER:?="(.*)"$/passwd \1/')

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
  "$drivers"/serial/libifd-talven.so "$rules" \
  /usr/bin/talven /usr/share/man/man1/talven.1.gz /usr/share/man/man1/talven-sim.1.gz \
  /usr/share/doc/libtalvenreader-dev/examples/reset_and_send.c \
  /usr/lib/python3/dist-packages/talvenreader/__init__.py; do
  grep -qxF "$path" <<<"$owned" && [[ -f $path ]] || fail "not installed: $path"
done
# No RUNPATH in /usr/bin: the library is in the system's folders.
for tool in /usr/bin/talven /usr/bin/talven-sim; do
  runpath=$(LC_ALL=C readelf -d "$tool" 2>&1 | grep -E 'RUNPATH|RPATH')
  [[ -z $runpath ]] || fail "$tool has a RUNPATH: $runpath"
done
# The ldconfig trigger ran: the dynamic linker's cache knows the library.
cache=$(ldconfig -p)
grep -Eq "libTalvenReader\.so\.1 .*=> (/usr)?/lib/$multiarch/libTalvenReader\.so\.1\$" <<<"$cache" ||
  fail "the linker cache does not name libTalvenReader.so.1: $(grep -i talven <<<"$cache")"

# The tests the packages carry, as autopkgtest runs them: from the top of
# the source tree, each with a temporary folder of its own.
for test in smoke pcscd; do
  mkdir "$work/$test"
  (cd "$work/a/talvenreader" && AUTOPKGTEST_TMP=$work/$test "debian/tests/$test") \
    >"$work/$test.log" 2>&1
  status=$?
  if [[ $status -eq 77 ]] && grep -q 'skippable' "$work/a/talvenreader/debian/tests/control"; then
    echo "debian/tests/$test: $(grep -m1 '^SKIPPED' "$work/$test.log")"
  elif [[ $status -ne 0 ]]; then
    fail "debian/tests/$test failed"
    cat "$work/$test.log"
  fi
done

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

# Bit-identical: every package of the second build, byte for byte.
if ! wait "$reproduced"; then
  fail "the second build (another folder, umask, time zone and date) failed"
  log "$work/b/elsewhere/build.log"
else
  compared=0
  for first in "$work"/a/*.deb "$work"/a/*.ddeb; do
    [[ -e $first ]] || continue
    second=$work/b/elsewhere/${first##*/}
    compared=$((compared + 1))
    if [[ ! -f $second ]]; then
      fail "the second build made no ${first##*/}"
    elif ! cmp -s "$first" "$second"; then
      fail "${first##*/} differs between the two builds"
      name=${first##*/}
      mkdir -p "$work/diff/1" "$work/diff/2"
      dpkg-deb -R "$first" "$work/diff/1/$name"
      dpkg-deb -R "$second" "$work/diff/2/$name"
      diff -r "$work/diff/1/$name" "$work/diff/2/$name" | head -n 20
      diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") | head -n 20
    fi
  done
  echo "reproducible: $compared packages compared"
fi
background=()
[[ -n ${crossed-} ]] && background=("$crossed")

if [[ -z $cross_reason ]]; then
  if ! wait "$crossed"; then
    fail "the cross build for i386 (dpkg-buildpackage -a i386 -us -uc -b) failed"
    log "$work/i386/build.log"
  else
    for package in "${packages[@]}"; do
      [[ -n $(find "$work/i386" -maxdepth 1 \( -name "${package}_*_i386.deb" -o \
              -name "${package}_*_all.deb" \) -print -quit) ]] ||
        fail "the cross build made no $package"
    done
    tools_deb=$(find "$work/i386" -maxdepth 1 -name 'talvenreader-tools_*_i386.deb' -print -quit)
    contents=$(dpkg-deb -c "$tools_deb" 2>&1)
    for page in talven.1.gz talven-sim.1.gz; do
      grep -q "usr/share/man/man1/$page\$" <<<"$contents" || fail "the cross build's tools lack $page"
    done
    mkdir "$work/i386/tools" "$work/a/tools"
    dpkg-deb -x "$tools_deb" "$work/i386/tools"
    file "$work/i386/tools/usr/bin/talven" | grep -q 'ELF 32-bit.*Intel 80386' ||
      fail "the cross build's talven is no i386 program: $(file "$work/i386/tools/usr/bin/talven")"
    # The same --help, so the same pages as the native build's.
    dpkg-deb -x "$(find "$work/a" -maxdepth 1 -name 'talvenreader-tools_*.deb' -print -quit)" \
      "$work/a/tools"
    for page in talven.1.gz talven-sim.1.gz; do
      cmp -s "$work/a/tools/usr/share/man/man1/$page" "$work/i386/tools/usr/share/man/man1/$page" ||
        fail "the cross build's $page differs from the native build's"
    done
    echo "cross build for i386: $(cd "$work/i386" && echo *.deb)"
  fi
fi
background=()
echo "took $((SECONDS - started)) s"
finish
