#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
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
expect 1 "$stamp system open failed: errno 2 \(ENOENT\), taken as not found" \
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

# What the trace refuses, and a standard error that stops taking its lines.
# Each run has a time limit; the program must end with its own exit status
# (0, not 124 for the limit nor 141 for SIGPIPE), and nothing in the folder
# may change but what a case names.
mkdir refused && cd refused
for ((i = 0; i < 1500; i++)); do echo "00 84 00 00 08"; done >"$work/many.script"
snapshot() { find . -printf '%p %y %s %T@ %l\n' | sort; }
limited() {  # stderr-file program args...: runs under a 30 s limit, sets $status
  local errors=$1
  shift
  timeout -k 5 30 "$@" >/dev/null 2>"$errors"
  status=$?
}
refused_line='cannot append to the trace file "[^"]*" \(TALVEN_TRACE\): no trace; it is not a regular file'
echo kept >target
mkfifo fifo
ln -s target link
ln -s gone dangling
for setting in fifo link dangling; do
  for reader in none idle leaving; do
    [[ $setting != fifo && $reader != none ]] && continue
    reader_pid=
    case $reader in
      idle) exec 3<>fifo ;;  # holds the FIFO open and never reads
      leaving) (head -c 1 <fifo >/dev/null) & reader_pid=$! ;;  # waits for a writer, then goes
    esac
    before=$(snapshot)
    limited "$work/errors" env TALVEN_TRACE="$PWD/$setting" "$sim" -- "$talven" apdu {port} "$select_app"
    ((status == 0)) || fail "trace to $setting (reader $reader): exit status $status"
    grep -qE "$refused_line" "$work/errors" || fail "trace to $setting: $(cat "$work/errors")"
    (($(grep -c . "$work/errors") == 1)) || fail "trace to $setting, more than one line: $(cat "$work/errors")"
    [[ $(snapshot) == "$before" ]] || fail "trace to $setting (reader $reader) changed the folder"
    if [[ $reader == idle ]]; then
      [[ -z $(timeout 1 cat <&3) ]] || fail "trace lines in the FIFO"
      exec 3<&-
    fi
    if [[ -n $reader_pid ]]; then
      kill "$reader_pid" 2>/dev/null
      wait "$reader_pid" 2>/dev/null
    fi
  done
done
[[ $(cat target) == kept && ! -e gone ]] || fail "a link's target was written"

# Standard error a pipe whose reader stops reading: the lines that do not fit
# are dropped, and those that went are whole.
exec 3<>fifo
# (The simulated reader's own standard error stays out of it.)
TALVEN_TRACE=stderr timeout -k 5 30 "$sim" -- bash -c 'exec "$0" script "$1" "$2" 2>"$3"' \
  "$talven" {port} "$work/many.script" "$PWD/fifo" >/dev/null 2>&1
status=$?
((status == 0)) || fail "stderr to a full pipe: exit status $status"
timeout 2 cat <&3 >"$work/piped"
exec 3<&-
# (How much a pipe holds is the system's choice: some lines, not all 3000.)
lines=$(wc -l <"$work/piped")
((lines > 0 && lines < 3000)) || fail "stderr to a full pipe: $lines lines came through"
[[ $(tail -c 1 "$work/piped" | od -An -c | tr -d ' ') == '\n' ]] || fail "the pipe ends inside a line"
! grep -vqE "^$stamp" "$work/piped" || fail "a broken line in the pipe: $(grep -vE "^$stamp" "$work/piped" | head -n 2)"
# Standard error a pipe whose reader leaves after its first byte: no SIGPIPE.
TALVEN_TRACE=stderr timeout -k 5 30 "$sim" -- bash -c '"$0" script "$1" "$2" 2>&1 >/dev/null | head -c 1 >/dev/null;
  exit "${PIPESTATUS[0]}"' "$talven" {port} "$work/many.script"
status=$?
((status == 0)) || fail "stderr to a pipe that closed: exit status $status"
cd ..

finish
