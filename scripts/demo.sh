#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# A first look at TalvenReader, no hardware needed: builds the tools (and
# installs the few Debian packages that takes), then talks to a file-backed
# card and to the simulated card reader on a pseudo-terminal with `talven`.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

./scripts/install-deps.sh demo

echo "== building the library and the tools (build/demo)"
cmake -S "$root" -B "$root/build/demo" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVEN_TESTS=OFF \
  -DTALVEN_BENCH=OFF >/dev/null
cmake --build "$root/build/demo" -j "$(nproc 2>/dev/null || echo 2)" --target talven talven-sim \
  | grep -v '^\[' || true
export PATH=$root/build/demo/tools:$PATH

work=$(mktemp -d /tmp/talven-demo.XXXXXX)
sim_pid=
cleanup() {
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# Shows a command as one would type it, runs it, and goes on whatever its
# exit status.
run() {
  local shown=() word
  for word in "$@"; do
    [[ $word == *[[:space:]]* || -z $word ]] && word="\"$word\""
    shown+=("$word")
  done
  printf '\n$ %s\n' "${shown[*]}"
  "$@" || printf '(exit status %d)\n' "$?"
}
section() { printf '\n\n======== %s\n' "$*"; }

section "A file-backed card: FILECARD1 reads its ATR from ./CardImage1"
run talven card create CardImage1 --atr "3B 8A 80 01 54 61 6C 76 65 6E 43 61 72 64 1B"
run talven status FILECARD1 FILECARD2
run talven atr FILECARD1

section "The simulated card reader on a pseudo-terminal (talven-sim)"
talven-sim --link "$work/reader" >sim.out 2>/dev/null &
sim_pid=$!
for _ in $(seq 100); do [[ -s sim.out ]] && break; sleep 0.05; done
port=$(head -n 1 sim.out)
echo "talven-sim serves a card reader on $port (and the link $work/reader)"
run talven status "$port"
run talven atr "$port"

section "APDUs: SELECT answers 61 10, and the library fetches the data with GET RESPONSE"
run talven apdu "$port" --reset "00 A4 04 00 07 A0 00 00 07 77 54 52" "00 84 00 00 08"
# Reading past the end of the file: 6C xx names the length that fits.
run talven apdu "$port" "00 A4 00 00 02 2F 00" "00 B0 01 10 40"
run talven apdu "$port" "00 B0 01 10 1C"

section "On the line: three bare 61 10 answers, three GET RESPONSE (talven-sim --trace shows them)"
run talven-sim --trace -- talven apdu {port} "80 E2 00 02 10" --trace

section "A script with the status words it expects"
cat >demo.script <<'SCRIPT'
# select the application, read a file, and one wrong Le on purpose
00 A4 04 00 07 A0 00 00 07 77 54 52   = 9000
00 A4 00 00 02 2F 01                  = 9000
00 B0 00 00 20                        = 6Cxx   # the card names the right Le
00 B0 00 00 10                        = 9000
SCRIPT
run cat demo.script
run talven script "$port" demo.script

section "One DES block (FIPS 46-3 test values)"
run talven des encrypt 133457799BBCDFF1 0123456789ABCDEF
run talven des decrypt 133457799BBCDFF1 85E813540F0AB405

section "For scripts: --json"
run talven apdu "$port" "00 84 00 00 04" --json

printf '\nMore: talven --help, talven COMMAND --help, talven-sim --help; tests: ./scripts/test.sh\n'
