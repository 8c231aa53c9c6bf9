#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# A Windows zip as a developer uses it: unpacked, examples/reset_and_send.c
# built with the MinGW line of its README.txt, and run under Wine with the
# README's own lines, against a file card and, given talven-sim, against the
# simulated reader on a COM port. Exit 77 where Wine cannot run the zip's
# programs (saying why); the build line is still followed.
#   zip_test.sh ZIP [PATH/TO/talven-sim]
set -u
zip=$(realpath "$1")
sim=${2:+$(realpath "$2")}
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/tools/expect.sh"
work=$(mktemp -d /tmp/talven-zip.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT

name=$(basename "$zip" .zip)
case $name in
  *-win32) loader=/usr/lib/wine/wine ;;
  *-win64) loader=/usr/lib/wine/wine64 ;;
  *) echo "FAIL: $zip is neither a -win32 nor a -win64 zip"; exit 1 ;;
esac
(cd "$work" && unzip -q "$zip") || { echo "FAIL: cannot unpack $zip"; exit 1; }
folder=$work/$name
for file in TalvenReader.dll TalvenReader.lib TalvenReader.def talvenreader.h talven.exe \
  README.txt LICENSE.txt; do
  [[ -f $folder/$file ]] || fail "$name.zip holds no $name/$file"
done
for file in README.txt LICENSE.txt; do
  [[ $(grep -c $'\r$' "$folder/$file") -eq $(wc -l <"$folder/$file") ]] ||
    fail "$file has a line without a Windows line end"
done
tr -d '\r' <"$folder/README.txt" >"$work/readme"

# readme_line PATTERN: the one indented README line that starts with PATTERN.
readme_line() {
  local lines
  lines=$(sed -n "s/^ \{4\}\($1.*\)/\1/p" "$work/readme")
  [[ $(wc -l <<<"$lines") -eq 1 && -n $lines ]] ||
    fail "README.txt has not one line starting \"$1\": ${lines:-none}"
  printf '%s' "$lines"
}

# expect_lines STATUS COMMAND PATTERN...: COMMAND (run by bash) ends with
# STATUS and its output has a line matching each PATTERN.
expect_lines() {
  local status=$1 command=$2 output actual pattern
  shift 2
  output=$(bash -c "$command" 2>&1)
  actual=$?
  output=${output//$'\r'/}  # a Windows program's line ends
  checks=$((checks + 1))
  [[ $actual -eq $status ]] || fail "$command: exit status $actual, not $status: $output"
  for pattern in "$@"; do
    grep -qE -- "$pattern" <<<"$output" || fail "$command: no line matches /$pattern/: $output"
  done
}

# ---- the build line, followed verbatim -----------------------------------------
build=$(readme_line '[a-z0-9_]*-w64-mingw32-gcc ')
cp "$root/examples/reset_and_send.c" "$folder/app.c"
(cd "$folder" && bash -c "$build") >"$work/build.log" 2>&1 ||
  fail "the README's MinGW line failed: $build: $(cat "$work/build.log")"
[[ -f $folder/app.exe ]] || fail "the README's MinGW line made no app.exe: $build"
((failures == 0)) || { finish; exit; }

# ---- run under Wine ------------------------------------------------------------------
if ! reason=$("$root/scripts/wine-or-skip.sh" --check "$loader"); then
  echo "$reason (the zip's build line was followed; its programs are not run)"
  exit 77
fi
# The README says "wine": the loader of this zip's programs, first on the
# PATH (as Debian's wine script runs wine64 when it must: naming itself).
mkdir "$work/bin"
printf '#!/bin/sh\nWINELOADER=%s exec %s "$@"\n' "$loader" "$loader" >"$work/bin/wine"
chmod +x "$work/bin/wine"
export PATH=$work/bin:$PATH
wine wineboot --init >/dev/null 2>&1
cd "$folder"
expect 0 '^85E813540F0AB405' wine talven.exe des encrypt 133457799BBCDFF1 0123456789ABCDEF

# A file card: reset_and_send shows its ATR, and fails on the APDU (a file
# card has an ATR and nothing else).
{ printf '\000\004\073\002\024\120'; head -c 10650 /dev/zero; } >CardImage1
run_file_card=$(readme_line 'wine app.exe FILECARD1')
expect_lines 1 "$run_file_card" '^ICC_reset: 9000, ATR 3B 02 14 50$' '^GET CHALLENGE: FFFF'

# The simulated reader behind a COM port of the prefix.
if [[ -n $sim ]]; then
  ln -s "$sim" "$work/bin/talven-sim"
  run_sim=$(readme_line 'talven-sim --link ')
  expect_lines 0 "$run_sim" '^ICC_reset: 9000, ATR 3B 8A 80 01 54 61 6C 76 65 6E 43 61 72 64 1B$' \
    '^GET CHALLENGE: 9000, data( [0-9A-F]{2}){8}$'
fi
finish
