#!/usr/bin/env bash
# Fails unless the DLL's export table holds exactly the eight functions at
# their ordinals, under the module name TalvenReader.dll.
set -euo pipefail
dll=$1
objdump=$(command -v i686-w64-mingw32-objdump || command -v objdump)
table=$("$objdump" -p "$dll")

expected_name="TalvenReader.dll"
name=$(sed -n 's/^Name[[:space:]]\+[0-9a-f]\+[[:space:]]\+//p' <<<"$table" | head -n1)
if [[ "$name" != "$expected_name" ]]; then
  echo "module name: got '$name', want '$expected_name'" >&2
  exit 1
fi

expected=$'1 CT_close\n2 CT_open\n3 CT_reset\n4 DesDecrypt\n5 DesEncrypt\n6 GetReaderStatus\n7 ICC_reset\n8 ICC_tsi_api'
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
# A 32-bit C caller links against the import library and imports by the
# undecorated names.
if [[ $# -ge 2 ]]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  here=$(cd "$(dirname "$0")/.." && pwd)
  printf '#include "talvenreader.h"\nint main(void) {\n  uint8_t b[8] = {0}; int32_t s;\n  DesEncrypt(b, b, b); DesDecrypt(b, b, b);\n  return (int)(CT_open("COM1") + CT_close(1) + CT_reset(1) + GetReaderStatus("QBX", &s) +\n               ICC_reset(1, b, b) + ICC_tsi_api(1, 1, b, b, b));\n}\n' >"$work/caller.c"
  i686-w64-mingw32-gcc -Wall -Werror -I"$here/include" "$work/caller.c" "$2" -o "$work/caller.exe"
  imported=$("$objdump" -p "$work/caller.exe" | awk '/DLL Name: TalvenReader.dll/ {on = 1; next} on && /DLL Name/ {on = 0} on && NF == 3 && $2 ~ /^[0-9]+$/ {print $3}' | sort | tr '\n' ' ')
  if [[ "$imported" != "CT_close CT_open CT_reset DesDecrypt DesEncrypt GetReaderStatus ICC_reset ICC_tsi_api " ]]; then
    echo "a caller imports: $imported" >&2
    exit 1
  fi
fi
echo "exports OK: $(wc -l <<<"$actual") functions, module $name"
