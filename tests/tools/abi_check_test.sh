#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# scripts/abi.sh check against the record in api/, on stand-in libraries of
# the same SONAME built from an altered copy of include/talvenreader.h: the
# header as it is and an added function hold the record; a removed function, a
# parameter or a result of another type break it, and the report names the
# function.
#   abi_check_test.sh SOURCE_DIR CC SONAME
set -u
source_dir=$1 cc=$2 soname=$3
source "$(dirname "$0")/expect.sh"
command -v abidiff >/dev/null || { echo "SKIPPED: abidiff is not installed (abigail-tools)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A library of SONAME whose exports are the functions of HEADER, empty.
stand_in() {  # header library
  python3 - "$1" >"$work/stand_in.c" <<'PYTHON'
import re, sys
text = open(sys.argv[1]).read()
print('#include "talvenreader.h"')
for declaration in re.findall(r"^TALVEN_API [^;]*;", text, re.M | re.S):
    print(declaration[:-1] + " { " + ("" if " void " in declaration.split("(")[0] + " " else "return 0; ") + "}")
PYTHON
  "$cc" -g -O0 -shared -fPIC -I"$(dirname "$1")" -Wl,-soname,"$soname" -o "$2" "$work/stand_in.c"
}

# What is altered in the header (a sed script) | exit status | the report says.
while IFS='|' read -r alteration status pattern; do
  mkdir -p "$work/include"
  sed "$alteration" "$source_dir/include/talvenreader.h" >"$work/include/talvenreader.h"
  if ! stand_in "$work/include/talvenreader.h" "$work/$soname"; then
    fail "building a stand-in library with: $alteration"
    continue
  fi
  expect "$status" "$pattern" bash "$source_dir/scripts/abi.sh" check "$work/$soname"
done <<'CASES'
s/x/x/|0|holds its ABI record
/^TALVEN_API void TALVEN_CALL DesDecrypt/d|1|\[D\] 'function void DesDecrypt
s/uint8_t\* atrLen/uint16_t* atrLen/|1|\[C\] 'function uint32_t ICC_reset
s/^TALVEN_API int32_t TALVEN_CALL CT_close/TALVEN_API int64_t TALVEN_CALL CT_close/|1|\[C\] 'function int32_t CT_close
$a TALVEN_API int32_t TALVEN_CALL CT_status_all(void);|0|holds its ABI record
CASES

finish
