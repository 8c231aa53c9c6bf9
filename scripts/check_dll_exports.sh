#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# Fails unless the DLL's export table holds exactly the functions of
# api/exports.txt at their ordinals, under the module name TalvenReader.dll,
# and the DLL carries its version resource. With an import library, a 32-bit
# C caller built against it must import exactly those names.
#   check_dll_exports.sh DLL [IMPORT_LIBRARY [VERSION]]
set -euo pipefail
dll=$1
here=$(cd "$(dirname "$0")/.." && pwd)
list=$here/api/exports.txt
objdump=$(command -v i686-w64-mingw32-objdump || command -v objdump)
table=$("$objdump" -p "$dll")

expected_name="TalvenReader.dll"
name=$(sed -n 's/^Name[[:space:]]\+[0-9a-f]\+[[:space:]]\+//p' <<<"$table" | head -n1)
if [[ "$name" != "$expected_name" ]]; then
  echo "module name: got '$name', want '$expected_name'" >&2
  exit 1
fi

expected=$(awk '/^[0-9]/ {print $1, $2}' "$list" | sort -n)
# The [Ordinal/Name Pointer] Table lists "[ordinal - base] name".
base=$(sed -n 's/.*Ordinal Base \([0-9]\+\).*/\1/p' <<<"$table" | head -n1)
actual=$(awk -v base="$base" '
  /^\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
  inside && /^[[:space:]]*$/ { inside = 0 }
  inside && match($0, /\[ *[0-9]+\] +[^ ]+/) {
    entry = substr($0, RSTART, RLENGTH); gsub(/[\[\]]/, " ", entry); split(entry, f, " ")
    print f[1] + base, f[2]
  }' <<<"$table" | sort -n)
if [[ "$actual" != "$expected" ]]; then
  echo "exports differ:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi

# Every export must be a function in the DLL, and nothing but Windows system DLLs imported.
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$table" | tr 'A-Z' 'a-z' | sort -u)
for dll_name in $imports; do
  case "$dll_name" in
    kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|setupapi.dll|api-ms-win-*) ;;
    *) echo "unexpected import: $dll_name" >&2; exit 1 ;;
  esac
done

# The __stdcall contract in the code itself, where the DLL keeps its symbols:
# each export is compiled as _Name@N with N its argument bytes, and every
# return in it pops exactly N bytes (ret $N). Needs no 32-bit machine.
disassembly=$("$objdump" -d --no-show-raw-insn "$dll")
if grep -q '^[0-9a-f]* <_[A-Za-z_]*@[0-9]*>:$' <<<"$disassembly"; then
  while read -r _ function bytes; do
    body=$(awk -v symbol="<_${function}@${bytes}>:" '
      $2 == symbol { inside = 1; next }
      inside && /^$/ { exit }
      inside' <<<"$disassembly")
    if [[ -z $body ]]; then
      echo "no _${function}@${bytes} in the DLL: not __stdcall with $bytes argument bytes" >&2
      exit 1
    fi
    want=$(printf 'ret $0x%x' "$bytes")
    returns=$(grep -E $'\tret' <<<"$body" | sed -E 's/^[^\t]*\t//; s/[[:space:]]+/ /g; s/ $//')
    if [[ -z $returns ]] || grep -vxF "$want" <<<"$returns" >/dev/null; then
      echo "$function returns with: $(tr '\n' ';' <<<"$returns") want only: $want" >&2
      exit 1
    fi
  done < <(awk '/^[0-9]/' "$list")
  stdcall="each export pops its arguments"
else
  stdcall="no symbols to check the calling convention in"
fi

# The version resource: objdump lists a VERSION entry (type 16) in the
# resource directory, and its strings name the product and the version.
version=${3:-$(sed -n 's/^project(TalvenReader VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")}
if ! grep -q 'Entry: ID: 0x000010' <<<"$table"; then
  echo "no version resource" >&2
  exit 1
fi
strings=$(strings -el "$dll")
for pair in "FileVersion=$version" "ProductVersion=$version" "ProductName=TalvenReader" \
  "OriginalFilename=TalvenReader.dll"; do
  if ! grep -qxF "${pair#*=}" <<<"$(grep -A1 -xF "${pair%%=*}" <<<"$strings" | tail -n1)"; then
    echo "version resource: no $pair" >&2
    exit 1
  fi
done

# A 32-bit C caller links against the import library and imports by the
# undecorated names.
if [[ $# -ge 2 ]]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  printf '#include "talvenreader.h"\nint main(void) {\n  uint8_t b[8] = {0}; int32_t s;\n  DesEncrypt(b, b, b); DesDecrypt(b, b, b);\n  return (int)(CT_open("COM1") + CT_close(1) + CT_reset(1) + GetReaderStatus("QBX", &s) +\n               ICC_reset(1, b, b) + ICC_tsi_api(1, 1, b, b, b));\n}\n' >"$work/caller.c"
  i686-w64-mingw32-gcc -Wall -Werror -I"$here/include" "$work/caller.c" "$2" -o "$work/caller.exe"
  imported=$("$objdump" -p "$work/caller.exe" | awk '/DLL Name: TalvenReader.dll/ {on = 1; next} on && /DLL Name/ {on = 0} on && NF == 3 && $2 ~ /^[0-9]+$/ {print $3}' | sort | tr '\n' ' ')
  if [[ "$imported" != "$(awk '/^[0-9]/ {print $2}' "$list" | sort | tr '\n' ' ')" ]]; then
    echo "a caller imports: $imported" >&2
    exit 1
  fi
fi
echo "exports OK: $(wc -l <<<"$actual") functions, module $name, version $version, $stdcall"
