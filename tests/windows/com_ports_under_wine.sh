#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# talven.exe under Wine with COM ports whose far end nobody reads (a
# pseudo-terminal held open by a small Python program): a trace set to a COM
# port gives one warning, no trace, and holds no call; `talven list` names
# COM1 to COM9 as they are and COM10 and above by the path that opens them.
#   com_ports_under_wine.sh WINE TALVEN_EXE
set -u
wine=$1 talven=$2
here=$(dirname "$0")
"$here/../../scripts/wine-or-skip.sh" --check "$wine" || exit $?
command -v python3 >/dev/null || { echo "SKIPPED: python3 is not installed"; exit 77; }
source "$here/../tools/expect.sh"

work=$(mktemp -d /tmp/talven-com-wine.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
holder=
cleanup() {
  [[ -n $holder ]] && kill "$holder" 2>/dev/null
  wineserver -k >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

python3 -c 'import os, pty, time
master, slave = pty.openpty()
print(os.ttyname(slave), flush=True)
time.sleep(600)' >"$work/pty" &
holder=$!
"$wine" wineboot --init >/dev/null 2>&1
for _ in $(seq 50); do [[ -s $work/pty ]] && break; sleep 0.1; done
pty=$(cat "$work/pty")
[[ -c $pty ]] || { echo "no pseudo-terminal from python3" >&2; exit 1; }
rm -f "$WINEPREFIX"/dosdevices/com*
ln -s "$pty" "$WINEPREFIX/dosdevices/com3"
ln -s "$pty" "$WINEPREFIX/dosdevices/com12"

cd "$work"
warning='cannot append to the trace file "[^"]*COM(3|12)" \(TALVEN_TRACE\): no trace; it is not a regular file'
for port in COM3 '\\.\COM12'; do
  # A file card without an image: opens, answers "no card" (exit status 1).
  expect 1 "$warning" env TALVEN_TRACE="$port" timeout -k 5 60 "$wine" "$talven" atr FILECARD7
  output=$(TALVEN_TRACE="$port" timeout -k 5 60 "$wine" "$talven" atr FILECARD7 2>&1)
  ! grep -q ' opened "FILECARD7"' <<<"$output" || fail "traced with TALVEN_TRACE=$port: $output"
done
expect 0 '"serial":\[("COM[0-9]",)*"COM3","\\\\\\\\.\\\\COM12"\]' timeout -k 5 60 "$wine" "$talven" list --json
finish
