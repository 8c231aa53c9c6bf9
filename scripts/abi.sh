#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# The exported ABI of libTalvenReader.so.<major>, held by a record in the tree
# (api/libTalvenReader.so.<major>.abi, written by libabigail's abidw).
#   scripts/abi.sh check LIBRARY   fails with abidiff's report when the library
#                                  removes or changes what the record holds
#                                  (added functions are no break)
#   scripts/abi.sh renew LIBRARY   writes the record of LIBRARY anew
# Renewing the record goes with a SONAME decision (docs/releasing.md): a break
# of a released ABI is a new major version in project(), and so a new SONAME
# and a new record.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[[ $# -eq 2 && ($1 == check || $1 == renew) ]] || {
  echo "usage: abi.sh check|renew LIBRARY" >&2
  exit 2
}
mode=$1 library=$2
for tool in abidw abidiff; do
  command -v $tool >/dev/null || { echo "SKIPPED: $tool is not installed (Debian: abigail-tools)"; exit 77; }
done

soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[[ -n $soname ]] || { echo "abi.sh: $library has no SONAME" >&2; exit 1; }
record=$root/api/$soname.abi

# The exported functions and the types they take, without paths, source
# locations or the libraries it needs, so that any compiler, flags or build
# folder give records abidiff finds equal (the translation unit's path is made
# relative to the tree). The record's license lines go inside the root element, as
# libabigail knows the file by its first line (the tag is split here so that
# `reuse lint` does not read it as this script's).
describe() {
  local tag=SPDX
  abidw --no-corpus-path --no-comp-dir-path --no-show-locs --no-elf-needed --type-id-style hash \
    --exported-interfaces-only "$library" |
    sed -E "s|path='([.][.]/)+|path='|" |
    awk -v tag=$tag '{ print }
      NR == 1 {
        print "  <!-- " tag "-FileCopyrightText: 2026 The TalvenReader developers -->"
        print "  <!-- " tag "-License-Identifier: BSD-3-Clause -->"
      }'
}

if [[ $mode == renew ]]; then
  describe >"$record"
  echo "abi.sh: wrote ${record#"$root"/}"
  exit 0
fi

[[ -f $record ]] || {
  echo "abi.sh: no ABI record for $soname (${record#"$root"/}): a new SONAME needs" \
    "\"scripts/abi.sh renew\" (docs/releasing.md)" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
describe >"$work/current.abi"
status=0
abidiff --no-added-syms --no-show-locs "$record" "$work/current.abi" >"$work/report" || status=$?
if ((status != 0)); then
  echo "abi.sh: $soname breaks its ABI record ${record#"$root"/} (abidiff status $status):" >&2
  cat "$work/report" >&2
  echo "A break of a released ABI needs a new major version (SONAME) and a renewed" \
    "record: scripts/abi.sh renew (docs/releasing.md)." >&2
  exit 1
fi
scope="$(grep -c '<elf-symbol ' "$record") symbols and the types they take"
# A build without debug information (Release) shows abidw no types.
readelf -S "$library" | grep -q '\.debug_info' ||
  scope="$(grep -c '<elf-symbol ' "$record") symbols; no debug information, so not their types"
echo "abi.sh: $soname holds its ABI record ($scope)"
