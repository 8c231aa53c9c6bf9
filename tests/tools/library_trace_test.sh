#!/usr/bin/env bash
# The library's trace as a user turns it on: TALVEN_TRACE in the environment
# of a program that uses the library (talven), against the simulated reader.
#   library_trace_test.sh PATH/TO/talven PATH/TO/talven-sim
set -u
talven=$(realpath "$1")
sim=$(realpath "$2")
source "$(dirname "$0")/expect.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

stamp='talven [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z'
select_app="00 A4 04 00 07 A0 00 00 07 77 54 52"

# To a file: created for its owner alone, appended to by every run.
TALVEN_TRACE=$work/trace.log "$sim" -- "$talven" apdu {port} "$select_app" >/dev/null 2>&1
[[ $(stat -c %a trace.log 2>/dev/null) == 600 ]] || fail "trace.log is not a file of mode 600"
grep -qE "^$stamp reader [0-9]+ \+0 ms opened \"/dev/pts/[0-9]+\"$" trace.log ||
  fail "no open line: $(cat trace.log)"
# SELECT answers 61 10, and GET RESPONSE fetches the data.
grep -qE "^$stamp reader [0-9]+ \+[0-9]+ ms sent 02 00 0C 00 A4 04 00 07 A0 00 00 07 77 54 52$" \
  trace.log || fail "no SELECT frame: $(cat trace.log)"
grep -qE "^$stamp reader [0-9]+ \+[0-9]+ ms received 02 61 10$" trace.log ||
  fail "no 61 10 answer: $(cat trace.log)"
grep -qE "^$stamp reader [0-9]+ \+[0-9]+ ms sent 02 00 05 00 C0 00 00 10$" trace.log ||
  fail "no GET RESPONSE frame: $(cat trace.log)"
grep -qE "^$stamp reader [0-9]+ \+[0-9]+ ms closed$" trace.log || fail "no close line"
lines=$(wc -l <trace.log)
TALVEN_TRACE=$work/trace.log "$sim" -- "$talven" apdu {port} "$select_app" >/dev/null 2>&1
(($(wc -l <trace.log) == 2 * lines)) || fail "a second run did not append $lines lines"

# To standard error, beside the program's own output.
expect 1 "$stamp reader [0-9]+ \+[0-9]+ ms deadline passed: no whole answer within 1000 ms; nothing came" \
  env TALVEN_TRACE=stderr "$sim" --delay 1500 -- "$talven" atr {port}
expect 1 "$stamp system OpenSerialPort failed: errno 2 \(ENOENT\), taken as not found" \
  env TALVEN_TRACE=stderr "$talven" atr "$work/no-such-port"

# Unset or empty: nothing written anywhere, no file made.
mkdir quiet && cd quiet
for setting in unset empty; do
  if [[ $setting == unset ]]; then run=(env -u TALVEN_TRACE); else run=(env TALVEN_TRACE=); fi
  output=$("${run[@]}" "$sim" -- "$talven" apdu {port} "$select_app" 2>&1)
  grep -q '^< 90 00  success$' <<<"$output" || fail "TALVEN_TRACE $setting: $output"
  ! grep -qE "$stamp" <<<"$output" || fail "TALVEN_TRACE $setting, yet traced: $output"
done
[[ -z $(ls -A) ]] || fail "files appeared without a trace: $(ls -A)"
cd ..

# A file that cannot be made: one line says so, and the program runs on.
expect 0 'cannot append to the trace file "/no/such/dir/trace.log" \(TALVEN_TRACE\): no trace' \
  env TALVEN_TRACE=/no/such/dir/trace.log "$sim" -- "$talven" apdu {port} "$select_app"

finish
