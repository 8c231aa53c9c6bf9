#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# Fails when a C or C++ file of the tree differs from what clang-format (the
# root .clang-format) makes of it, and names the files.
#   scripts/check-format.sh          check
#   scripts/check-format.sh --fix    format the files in place
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format || command -v clang-format-14 || true)
[[ -n $format ]] || { echo "SKIPPED: clang-format is not installed"; exit 77; }
mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h' 2>/dev/null ||
                     find . -path ./build -prune -o \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print)
if [[ ${1-} == --fix ]]; then
  "$format" -i "${files[@]}"
  exit 0
fi
if ! "$format" --dry-run -Werror "${files[@]}" 2>"${TMPDIR:-/tmp}/talven-format.$$"; then
  grep -o '^[^:]*\.\(c\|cpp\|h\):' "${TMPDIR:-/tmp}/talven-format.$$" | sort -u | sed 's/:$/: not formatted/'
  rm -f "${TMPDIR:-/tmp}/talven-format.$$"
  echo "run scripts/check-format.sh --fix"
  exit 1
fi
rm -f "${TMPDIR:-/tmp}/talven-format.$$"
echo "format OK: ${#files[@]} files"
