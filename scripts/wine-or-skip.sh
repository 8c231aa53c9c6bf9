#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# Runs a Windows test program under Wine, or says why it cannot and exits 77,
# which the tests count as skipped:
#   wine-or-skip.sh WINE PROGRAM [ARGS...]
#   wine-or-skip.sh --check WINE      only the check
# WINE is the loader (wine64, or the 32-bit wine from wine32:i386).
set -u
check_only=0
if [[ ${1-} == --check ]]; then
  check_only=1
  shift
fi
wine=${1-}
shift
if [[ -z $wine || $wine == *-NOTFOUND || ! -x $wine ]]; then
  echo "SKIPPED: Wine is not installed (32-bit programs need wine32:i386; scripts/install-deps.sh)"
  exit 77
fi
if ! "$wine" --version >/dev/null 2>&1; then
  # Byte 4 of an ELF file: 1 for a 32-bit program.
  if [[ $(od -An -j4 -N1 -tu1 "$wine" 2>/dev/null | tr -d ' ') == 1 ]]; then
    echo "SKIPPED: this machine cannot run 32-bit programs (the kernel has no 32-bit support), so 32-bit Wine cannot start"
  else
    echo "SKIPPED: $wine does not start on this machine"
  fi
  exit 77
fi
((check_only)) && exit 0
exec "$wine" "$@"
