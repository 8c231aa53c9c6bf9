#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# Runs the Windows serial tests under Wine against simulated readers on
# pseudo-terminals: a native program serves the far ends, and a temporary
# Wine prefix maps COM21, COM22, ... to them through its dosdevices links.
#   run_under_wine.sh NATIVE_LINE_SERVER WINDOWS_TEST_PROGRAM WINE [TEST ARGS...]
set -euo pipefail
server=$1 tests=$2 wine=$3
shift 3
"$(dirname "$0")/../../scripts/wine-or-skip.sh" --check "$wine" || exit $?
lines=28
first_port=21

work=$(mktemp -d /tmp/talven-serial-wine.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
server_pid=
cleanup() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"$server" "$lines" >"$work/lines" &
server_pid=$!

"$wine" wineboot --init >/dev/null 2>&1 || true
[[ -d $WINEPREFIX/dosdevices ]] || { echo "no Wine prefix in $WINEPREFIX" >&2; exit 1; }

for _ in $(seq 100); do
  [[ $(wc -l <"$work/lines") -ge $lines ]] && break
  kill -0 "$server_pid" 2>/dev/null || { echo "the line server stopped" >&2; exit 1; }
  sleep 0.1
done
ports=()
n=$first_port
while read -r path; do
  ln -sfn "$path" "$WINEPREFIX/dosdevices/com$n"
  ports+=("\\\\.\\COM$n")
  n=$((n + 1))
done <"$work/lines"
((${#ports[@]} == lines)) || { echo "the line server gave ${#ports[@]} lines" >&2; exit 1; }

TALVEN_TEST_COM_PORTS=$(IFS=,; echo "${ports[*]}") "$wine" "$tests" "$@"
