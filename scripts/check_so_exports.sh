#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# Fails unless the shared library exports exactly the functions of
# api/exports.txt and carries the SONAME of its major version.
#   check_so_exports.sh LIBRARY [EXPORT_LIST] [SONAME]
set -euo pipefail
library=$1
list=${2:-$(dirname "$0")/../api/exports.txt}
want_soname=${3:-libTalvenReader.so.1}

expected=$(awk '/^[0-9]/ {print $2}' "$list" | sort)
actual=$(nm -D --defined-only "$library" | awk '$2 == "T" {print $3}' | sort)
if [[ "$actual" != "$expected" ]]; then
  echo "exports differ:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi

soname=$(objdump -p "$library" | awk '$1 == "SONAME" {print $2}')
if [[ "$soname" != "$want_soname" ]]; then
  echo "SONAME: got '$soname', want '$want_soname'" >&2
  exit 1
fi
echo "exports OK: $(wc -l <<<"$actual") functions, SONAME $soname"
