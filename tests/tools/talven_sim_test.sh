#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# Runs talven-sim and talven as processes against each other: the simulated
# reader on a pseudo-terminal, talven through the serial reader of the
# library, end to end.
#   talven_sim_test.sh PATH/TO/talven PATH/TO/talven-sim PATH/TO/talven_json_check
set -u
talven=$(realpath "$1")
sim=$(realpath "$2")
json_check=$(realpath "$3")
source "$(dirname "$0")/expect.sh"
work=$(mktemp -d)
sim_pid=
trap '[[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"

select_app="00 A4 04 00 07 A0 00 00 07 77 54 52"

# ---- talven-sim's command line -------------------------------------------------
expect 0 'Usage: talven-sim \[OPTIONS\]' "$sim" --help
expect 2 'unknown option --bogus \(see "talven-sim --help"\)' "$sim" --bogus
expect 2 "malformed hex \"3G\"" "$sim" --atr 3G -- true
expect 2 '--atr takes 1 to 253 bytes, not 0' "$sim" --atr "" -- true
expect 2 '--delay takes milliseconds' "$sim" --delay soon -- true
expect 2 'no command after "--"' "$sim" --
expect 2 'unexpected "talven"; a command follows "--"' "$sim" talven atr {port}
expect 127 'cannot run /no/such/program' "$sim" -- /no/such/program
expect 7 '' "$sim" -- sh -c 'exit 7'
expect 0 '^/dev/pts/[0-9]+ and /dev/pts/[0-9]+$' "$sim" -- sh -c 'echo "$1"' sh '{port} and {port}'
expect 2 '--mute-after takes a count, not "x"' "$sim" --mute-after x -- true
for seed in x -1 4294967296 12345678901; do
  expect 2 "--seed takes a number from 0 to 4294967295, not \"$seed\"" "$sim" --seed "$seed" -- true
done
# --link never replaces what it did not make, a dangling link included.
touch taken
ln -s /nowhere dangling
expect 2 '--link: "taken" exists; talven-sim makes a new link only' "$sim" --link taken -- true
expect 2 '--link: "dangling" exists' "$sim" --link dangling -- true
[[ -f taken && $(readlink dangling) == /nowhere ]] || fail "--link changed what was there"

# ---- talven against the simulated reader ---------------------------------------
expect 0 'TCK +1B +correct' "$sim" -- "$talven" atr {port}
expect 0 'T0 +02 +interface bytes: none; 2 historical bytes' \
  "$sim" --atr "3B 02 14 50" -- "$talven" atr {port}
# SELECT answers 61 10: the library fetches the FCI with GET RESPONSE.
expect 0 '^< 6F 0E 84 07 A0 00 00 07 77 54 52 A5 03 88 01 01  o\.{7}wTR\.{5}$' \
  "$sim" -- "$talven" apdu {port} "$select_app"
expect 0 '^< 90 00  success$' "$sim" -- "$talven" apdu {port} "$select_app"
# A chain of bare 61 xx answers, each followed by GET RESPONSE, seen on the line.
expect 0 'talven-sim \[ *[0-9.]+ ms\] > 02 00 05 00 C0 00 00 20' \
  "$sim" --trace -- "$talven" apdu {port} 80E2000220
expect 0 '^< 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F  \.{16}$' \
  "$sim" -- "$talven" apdu {port} 80E2000220
expect 0 '^ATR 3B 8A 80 01 54 61 6C 76 65 6E 43 61 72 64 1B$' \
  "$sim" -- "$talven" apdu {port} 0084000008 --reset
expect 0 'ICC_tsi_api 00 84 00 00 08 -> 0x9000, data( [0-9A-F]{2}){8}  \([0-9.]+ ms\)' \
  "$sim" -- "$talven" apdu {port} 0084000008 --trace
expect 1 '^< 6A 82  file or application not found$' \
  "$sim" -- "$talven" apdu {port} "00 A4 04 00 02 12 34"
expect 1 '^< 6C 10  wrong Le field: the right Le is 16$' \
  "$sim" -- "$talven" apdu {port} "00 A4 00 00 02 2F 01" 00B0000020
expect 0 '"exchanges":\[\{"command":"00A4040007A0000007775452","data":"6F0E8407A0000007775452A503880101",.*"sw":"9000"' \
  "$sim" -- "$talven" apdu {port} "$select_app" --json
expect 1 'the card reset failed: 64 00' "$sim" --no-card -- "$talven" atr {port}
# The SELECT forms an application sends for an EF under the MF reach it.
for select in "00 A4 00 00 02 2F 01" "00 A4 00 0C 02 2F 01" "00 A4 02 00 02 2F 01" \
  "00 A4 02 0C 02 2F 01"; do
  expect 0 '^< 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF  ' \
    "$sim" -- "$talven" apdu {port} "$select" 00B0000010
done

# GET CHALLENGE: fresh bytes on every call and every run; one seed gives the
# same bytes on every run.
challenges() {  # talven-sim options...: the data of two GET CHALLENGEs, one a line
  "$sim" "$@" -- "$talven" apdu {port} 0084000008 0084000008 --json |
    grep -o '"data":"[0-9A-F]*"'
}
first=$(challenges) second=$(challenges)
seeded=$(challenges --seed 4294967295) again=$(challenges --seed 4294967295)
[[ $(wc -l <<<"$first") -eq 2 ]] || fail "no two challenges: $first"
[[ $(sort -u <<<"$first" | wc -l) -eq 2 ]] || fail "the same challenge twice in one run: $first"
[[ $first != "$second" ]] || fail "the same challenges in two runs: $first"
[[ $(wc -l <<<"$seeded") -eq 2 && $seeded == "$again" ]] ||
  fail "--seed: other bytes on the second run: $seeded / $again"
[[ $seeded != "$(challenges --seed 0)" ]] || fail "--seed 0 and 4294967295 give the same bytes"

# A reader that does not answer in time (the library waits 1000 ms).
expect 1 'the card reset failed: FF FF  no usable answer: the reader did not answer in time' \
  "$sim" --delay 1500 -- "$talven" atr {port}

# ---- scripts against the simulated reader ----------------------------------------
cat >good.script <<SCRIPT
# select the application, then fetch a challenge and a file
$select_app   = 9000
00 84 00 00 08                        = 90xx
00 A4 00 00 02 2F 01                  # no expectation
00 B0 00 00 10                        = 9000
00 B0 00 00 20                        = 6Cxx   # wrong Le, expected
SCRIPT
expect 0 '# line 6' "$sim" -- "$talven" script {port} good.script
expect 0 '^< 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF  \.\."3DUfw\.{8}$' \
  "$sim" -- "$talven" script {port} good.script
expect_input $'00 84 00 00 08 = 9000\n00 A4 04 00 02 12 34 = 9000\n00 84 00 00 08\n' 1 \
  'line 2: expected 9000, got 6A 82  file or application not found; script stopped' \
  "$sim" -- "$talven" script {port} -
expect_input $'00 A4 04 00 02 12 34\n00 84 00 00 08\n' 1 '^< 90 00  success$' \
  "$sim" -- "$talven" script {port} -

# ---- serving until stopped, with a link -----------------------------------------
"$sim" --link "$work/reader" >sim.out 2>sim.err &
sim_pid=$!
for _ in $(seq 200); do [[ -s sim.out ]] && break; sleep 0.05; done
port=$(head -n 1 sim.out)
[[ $port == /dev/pts/* ]] || fail "talven-sim printed no port: $(cat sim.out sim.err)"
[[ $(readlink "$work/reader") == "$port" ]] || fail "no link to $port"
expect 0 'TCK +1B +correct' "$talven" atr "$port"
expect 0 '^< 90 00  success$' "$talven" apdu "$work/reader" "$select_app"
kill -TERM "$sim_pid"
wait "$sim_pid"
status=$?
sim_pid=
[[ $status -eq 0 ]] || fail "talven-sim stopped with status $status"
[[ ! -e $work/reader && ! -L $work/reader ]] || fail "the link outlived talven-sim"
expect 1 'cannot open reader' "$talven" atr "$port"

# ---- stopped by a signal during an exchange -----------------------------------------
# The reader answers three command frames, then none: the fourth exchange waits
# for its deadline when the signal comes. talven must close the reader (an
# open pseudo-terminal stays claimed against every other user), complete its
# output and end with 128 + the signal.
set -m  # without job control a background job ignores SIGINT

# Runs a command as a user other than root, whom the port's claim binds.
other_user() {
  if [[ $(id -u) -eq 0 ]]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
  else
    "$@"
  fi
}

start_mute_sim() {  # sets port and sim_pid
  "$sim" --trace --mute-after 3 >mute.out 2>mute.err &
  sim_pid=$!
  for _ in $(seq 200); do [[ -s mute.out ]] && break; sleep 0.05; done
  port=$(head -n 1 mute.out)
  # Say why when it did not come up: the checks that follow would only show
  # their own failures.
  [[ -n $port ]] || fail "talven-sim --mute-after gave no port in 10 s" \
    "($(kill -0 "$sim_pid" 2>/dev/null && echo running || echo exited)): $(cat mute.err)"
  [[ $(id -u) -ne 0 ]] || chmod 666 "$port"
}

stop_sim() {
  kill "$sim_pid"
  wait "$sim_pid"
  sim_pid=
}

# stop_at_fourth_frame SIGNAL PROGRAM ARGS...: sets stopped_status.
stop_at_fourth_frame() {
  local signal=$1
  shift
  "$@" >stopped.out 2>stopped.err &
  local pid=$!
  for _ in $(seq 250); do
    (($(grep -c '^talven-sim .* > ' mute.err) >= 4)) && break
    sleep 0.02
  done
  kill -"$signal" "$pid"
  { wait "$pid"; } 2>/dev/null
  stopped_status=$?
}

if ! other_user "$talven" --help >/dev/null 2>&1; then
  echo "SKIP: the interrupt checks need talven to run as user nobody"
else
  printf '00 84 00 00 08\n%.0s' 1 2 3 4 5 6 >six.script

  start_mute_sim
  stop_at_fourth_frame INT "$talven" script "$port" six.script --json
  [[ $stopped_status -eq 130 ]] || fail "script after SIGINT: status $stopped_status, not 130"
  "$json_check" <stopped.out || fail "script after SIGINT: invalid JSON: $(cat stopped.out)"
  grep -q '"interrupted":"SIGINT","ok":false,"error":"interrupted by SIGINT"}$' stopped.out ||
    fail "script after SIGINT: the JSON does not say so: $(cat stopped.out)"
  [[ $(grep -o '"sw":"9000"' stopped.out | wc -l) -eq 3 ]] ||
    fail "script after SIGINT: not the three answered exchanges: $(cat stopped.out)"
  # The port opens again for another user (the muted reader then answers nothing).
  expect 1 'the card reset failed: FF FF' other_user "$talven" atr "$port"
  stop_sim

  start_mute_sim
  stop_at_fourth_frame TERM "$talven" apdu "$port" 0084000008 0084000008 0084000008 0084000008
  [[ $stopped_status -eq 143 ]] || fail "apdu after SIGTERM: status $stopped_status, not 143"
  [[ $(grep -c '^< 90 00  success$' stopped.out) -eq 3 ]] ||
    fail "apdu after SIGTERM: the file lacks the three answers: $(cat stopped.out)"
  grep -q '^talven apdu: interrupted by SIGTERM$' stopped.err ||
    fail "apdu after SIGTERM: $(cat stopped.err)"
  expect 1 'the card reset failed: FF FF' other_user "$talven" atr "$port"
  stop_sim

  # What the checks above guard against: a talven that does not close the
  # reader (killed here) leaves the port claimed.
  start_mute_sim
  stop_at_fourth_frame KILL "$talven" script "$port" six.script
  expect 1 'cannot open reader' other_user "$talven" atr "$port"
  stop_sim
fi

finish
