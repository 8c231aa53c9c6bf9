#!/usr/bin/env bash
# Fails unless the shared library exports exactly the eight functions.
set -euo pipefail
expected=$'CT_close\nCT_open\nCT_reset\nDesDecrypt\nDesEncrypt\nGetReaderStatus\nICC_reset\nICC_tsi_api'
actual=$(nm -D --defined-only "$1" | awk '$2 == "T" {print $3}' | sort)
if [[ "$actual" != "$expected" ]]; then
  echo "exports differ:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
echo "exports OK"
