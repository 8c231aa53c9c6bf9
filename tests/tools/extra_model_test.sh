#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# Adding a HID model as docs/ARCHITECTURE.md says: one line appended to
# reader/hid_models.inc in a copy of the source tree. The copy is configured
# and talven, its man page and the library are built; talven's help and list,
# the man page, the PC/SC bundle's Info.plist and the udev rules carry the new
# model, and talven takes its name for a USB reader's. A line that no name can
# pick (its prefix starts with an earlier line's), or one that repeats a
# prefix or product ID, or one that would take FILECARD names, or one of another
# form fails the configuration, saying which; a FILECARD-taking line also fails
# reader/reader_models.h's static_assert, for a build by other means.
#   extra_model_test.sh SOURCE_DIR BUILD_TYPE C_COMPILER CXX_COMPILER WERROR
# Builds the way the build that runs it does, through ccache where there is
# one, so that a run after the first takes its objects from the cache.
set -u
source_dir=$1 build_type=$2 cc=$3 cxx=$4 werror=$5
source "$(dirname "$0")/expect.sh"
for tool in ninja tar; do
  command -v $tool >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/src build=$work/src/build/extra_model
table=$src/reader/hid_models.inc

mkdir "$src"
tar -C "$source_dir" --exclude=./.git --exclude='./build*' --exclude='./obj-*' -cf - . |
  tar -C "$src" -xf - || { fail "cannot copy $source_dir"; finish; exit; }
cp "$table" "$work/hid_models.inc"

launcher=()
if command -v ccache >/dev/null; then
  # Paths inside the copy, and not the folder it lies in, make the cache's keys.
  export CCACHE_BASEDIR=$src CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
configure() {
  cmake -S "$src" -B "$build" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE="$build_type" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DTALVEN_WERROR="$werror" \
    -DTALVEN_TESTS=OFF -DTALVEN_BENCH=OFF
}

# ---- one model more ----------------------------------------------------------
echo 'TALVEN_HID_MODEL(XtestReader, "XTEST", 0xFFFE, "XTEST USB reader")' >>"$table"
if ! configure >"$work/configure.log" 2>&1; then
  fail "configuring with a model added failed:"
  sed 's/^/    | /' "$work/configure.log"
  finish
  exit
fi
if ! cmake --build "$build" -j 2 --target talven man_pages >"$work/build.log" 2>&1; then
  fail "building talven and its man page with a model added failed:"
  tail -n 40 "$work/build.log" | sed 's/^/    | /'
  finish
  exit
fi
talven=$build/tools/talven
expect 0 ', XTEST\.\.\. are USB readers;' "$talven" --help
expect 0 '^  XTEST +XTEST USB reader +[a-z]+$' "$talven" list
expect 1 'cannot open reader "XTEST": no such USB reader' "$talven" atr XTEST
# has FILE WHAT TEXT...: each TEXT a line of FILE holds.
has() {
  local file=$1 what=$2 text
  shift 2
  for text in "$@"; do
    checks=$((checks + 1))
    grep -qF -- "$text" "$file" 2>/dev/null || fail "$what lacks \"$text\""
  done
}
has "$build/man/talven.1" "the man page talven.1" ", XTEST... are USB readers;"
has "$build/60-talvenreader.rules" "the udev rules" "# XTEST: XTEST USB reader" \
  'ATTRS{idProduct}=="fffe", TAG+="uaccess"'
if grep -q 'libpcsclite not found' "$work/configure.log"; then
  echo "(no PC/SC bundle to check: pcsc-lite's development files are not installed)"
else
  has "$build/pcsc/ifd-talven.bundle/Contents/Info.plist" "the bundle's Info.plist" \
    "<string>0xFFFE</string>" "<string>Talven XTEST USB reader</string>"
fi

# ---- lines the configuration refuses ---------------------------------------
# Each against the table's first model.
pattern='^TALVEN_HID_MODEL\(([A-Za-z0-9]+), "([A-Z0-9]+)", 0x([0-9A-Fa-f]{4}),'
[[ $(grep -m1 '^TALVEN_HID_MODEL(' "$work/hid_models.inc") =~ $pattern ]] ||
  { fail "no model line in reader/hid_models.inc"; finish; exit; }
class=${BASH_REMATCH[1]} prefix=${BASH_REMATCH[2]} product=${BASH_REMATCH[3],,}
refused=(
  "TALVEN_HID_MODEL(XtestReader, \"${prefix}X\", 0xFFFE, \"x\")"
  "the model ${prefix}X can never be picked: its prefix starts with $prefix, the prefix of an earlier line"
  "TALVEN_HID_MODEL(XtestReader, \"$prefix\", 0xFFFE, \"x\")"
  "the prefix $prefix stands on two lines"
  "TALVEN_HID_MODEL(XtestReader, \"XTEST\", 0x$product, \"x\")"
  "the models $prefix and XTEST have one product ID, 0x$product"
  "TALVEN_HID_MODEL($class, \"XTEST\", 0xFFFE, \"x\")"
  "the models $prefix and XTEST have one reader class, $class"
  'TALVEN_HID_MODEL("XTEST", 0xFFFE, "x")'
  "a line of no known form"
)
# Prefixes that take FILECARD names: all of them, or some.
file_card_prefixes=(F FILE FILECARD FILECARD9)
for taker in "${file_card_prefixes[@]}"; do
  refused+=("TALVEN_HID_MODEL(XtestReader, \"$taker\", 0xFFFE, \"x\")"
    "the prefix $taker would take names of file-backed cards")
done
for ((i = 0; i < ${#refused[@]}; i += 2)); do
  line=${refused[i]} message=${refused[i + 1]}
  { cat "$work/hid_models.inc"; echo "$line"; } >"$table"
  checks=$((checks + 1))
  if output=$(configure 2>&1); then
    fail "the configuration took the line $line"
  elif ! tr -s ' \n' ' ' <<<"$output" | grep -qF -- "$message"; then
    fail "the configuration refused the line $line without saying \"$message\":"
    sed 's/^/    | /' <<<"$output"
  fi
done

# ---- the same refusal in the build ------------------------------------------
# reader/reader_models.h compiled on its own, as a build by other means would:
# the table as it is passes, each FILECARD-taking line stops the compiler.
compile_models() {
  echo '#include "reader/reader_models.h"' |
    "$cxx" -std=c++20 -fsyntax-only -I"$src" -x c++ - 2>&1
}
cp "$work/hid_models.inc" "$table"
checks=$((checks + 1))
output=$(compile_models) || { fail "reader/reader_models.h does not compile:"; sed 's/^/    | /' <<<"$output"; }
for taker in "${file_card_prefixes[@]}"; do
  { cat "$work/hid_models.inc"
    echo "TALVEN_HID_MODEL(XtestReader, \"$taker\", 0xFFFE, \"x\")"; } >"$table"
  checks=$((checks + 1))
  if output=$(compile_models); then
    fail "reader/reader_models.h compiled with the prefix $taker"
  elif ! grep -qF 'would take FILECARD names' <<<"$output"; then
    fail "reader/reader_models.h refused the prefix $taker without naming FILECARD:"
    sed 's/^/    | /' <<<"$output"
  fi
done
finish
