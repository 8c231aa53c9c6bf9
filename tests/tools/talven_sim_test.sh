#!/usr/bin/env bash
# Runs talven-sim and talven as processes against each other: the simulated
# reader on a pseudo-terminal, talven through the serial reader of the
# library, end to end.
#   talven_sim_test.sh PATH/TO/talven PATH/TO/talven-sim
set -u
talven=$(realpath "$1")
sim=$(realpath "$2")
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

finish
