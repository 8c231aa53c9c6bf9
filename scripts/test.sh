#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# The whole test run: installs what is missing, builds the native library, the
# 32-bit Windows DLL and the 64-bit Windows tests, and runs every check.
#   the source format, the license of every file, the include layers, a build
#   without GoogleTest, native tests (ctest), the same
#   tests under ASan+UBSan, under ThreadSanitizer and under Valgrind memcheck,
#   a short run of every fuzz target, the 32-bit DLL with its tests under
#   32-bit Wine (where this machine runs 32-bit programs), the Windows tests
#   under 64-bit Wine, the Debian packages and the Windows zips (a program built
#   against each and run under Wine), and ends with
#   the native ctest summary (which includes the PC/SC driver under a private
#   pcscd, pcscd_driver).
# Warnings are errors here (TALVEN_WERROR); a plain build only shows them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc 2>/dev/null || echo 2)

./scripts/install-deps.sh test

# Rebuilds of an unchanged tree come from the compiler cache when there is one.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Each section's heading says when it began, so a slow one shows in the log.
section() {
  printf '== %s  [%dm%02ds]\n' "$1" $((SECONDS / 60)) $((SECONDS % 60))
}

configure() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$root" -B "$root/build/$dir" -G Ninja "${launcher[@]}" -DTALVEN_WERROR=ON "$@" >/dev/null
  cmake --build "$root/build/$dir" -j "$jobs"
}

section "source format (clang-format)"
./scripts/check-format.sh

section "license (reuse lint: every file says its license and copyright)"
reuse_log=$(mktemp)
reuse lint >"$reuse_log" 2>&1 || { cat "$reuse_log"; exit 1; }
tail -n 1 "$reuse_log"
rm -f "$reuse_log"

section "layers (the include table of docs/ARCHITECTURE.md)"
python3 ./scripts/check-layers.py

section "native build"
configure native -DCMAKE_BUILD_TYPE=RelWithDebInfo

section "a plain build without GoogleTest (README's build: the tests are left out, all else builds)"
configure no-gtest -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DTALVEN_BENCH=OFF

section "native tests with AddressSanitizer and UndefinedBehaviorSanitizer"
configure asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DTALVEN_SANITIZE=ON -DTALVEN_BENCH=OFF -DTALVEN_FUZZ=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs" | tail -n 3

section "native tests with ThreadSanitizer"
# The test program alone (the thread stress tests and every other native
# test), which is what the threads run through.
cmake -S "$root" -B "$root/build/tsan" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DTALVEN_TSAN=ON -DTALVEN_BENCH=OFF \
  -DTALVEN_FUZZ=OFF -DTALVEN_WERROR=ON >/dev/null
cmake --build "$root/build/tsan" -j "$jobs" --target talven_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  "$root/build/tsan/tests/talven_tests" --gtest_brief=1 | tail -n 3
# The PC/SC driver's entry points, two readers on two threads among them.
if grep -q 'talven_pcsc_tests:' "$root/build/tsan/build.ninja"; then
  cmake --build "$root/build/tsan" -j "$jobs" --target talven_pcsc_tests
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    "$root/build/tsan/pcsc/talven_pcsc_tests" --gtest_brief=1 | tail -n 3
fi

# The HID readers on emulated devices (umockdev), two of them on two threads
# among them; skipped (77) where umockdev's preload does not work.
if grep -q 'talven_umockdev_tests:' "$root/build/tsan/build.ninja"; then
  cmake --build "$root/build/tsan" -j "$jobs" --target talven_umockdev_tests talven
  (TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/umockdev/tsan.supp \
    TALVEN_CLI="$root/build/tsan/tools/talven" \
    "$root/build/tsan/tests/talven_umockdev_tests" --gtest_brief=1 || [[ $? -eq 77 ]]) | tail -n 3
fi

section "fuzz targets, a short fixed run each"
./scripts/fuzz.sh --ci --build "$root/build/asan"

section "native tests under Valgrind memcheck"
./scripts/memcheck.sh "$root/build/native" | tail -n 1

WINEPREFIX=$(mktemp -d /tmp/talven-wine.XXXXXX)
export WINEPREFIX WINEDEBUG=-all
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT

section "32-bit Windows DLL, and its tests under 32-bit Wine"
configure win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DTALVEN_BENCH=OFF -DTALVEN_NATIVE_BUILD_DIR="$root/build/native"
wine32=$(sed -n 's/^TALVEN_WINE:FILEPATH=//p' "$root/build/win32/CMakeCache.txt")
if ! reason=$(./scripts/wine-or-skip.sh --check "$wine32"); then
  echo "!! ${reason#SKIPPED: }."
  echo "!! The 32-bit test programs are built but not run; only the DLL's export table,"
  echo "!! version resource and import library are checked. The 64-bit run follows."
fi
ctest --test-dir "$root/build/win32" --output-on-failure

section "64-bit Windows tests under Wine"
configure win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DTALVEN_NATIVE_BUILD_DIR="$root/build/native"
# One Wine server, with its services, for all these tests, started before
# them with its output to /dev/null. A server that a test's program starts
# stays 3 s after it, holding the test's output open through its services,
# and the next test's program then meets it on its way down: it can fail at
# once, saying nothing.
wine64=$(sed -n 's/^TALVEN_WINE:FILEPATH=//p' "$root/build/win64/CMakeCache.txt")
if ./scripts/wine-or-skip.sh --check "$wine64" >/dev/null; then
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  wineserver -p || true
  "$wine64" wineboot --init >/dev/null 2>&1 || true
fi
ctest --test-dir "$root/build/win64" --output-on-failure
wineserver -k >/dev/null 2>&1 || true

section "packages: the Windows zips (the Debian packages are the native test deb_package)"
# Each zip as a developer uses it: a program built with its README's MinGW
# line and run under Wine as the README says (skipped, saying why, where Wine
# cannot run it).
for bits in 32 64; do
  zip=$(./scripts/package-windows.sh "$root/build/win$bits" "$root/build/packages")
  unzip -l "$zip" | tail -n +2
  ./tests/windows/zip_test.sh "$zip" "$root/build/native/tools/talven-sim" || [[ $? -eq 77 ]]
done

section "native tests"
# deb_package installs the Debian packages it builds onto this machine (and
# purges them): it runs only where asked, as here.
TALVEN_TEST_INSTALLS=1 ctest --test-dir "$root/build/native" --output-on-failure -j "$jobs"
