#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# Runs talven as a process: exit statuses and output for the commands that
# need no reader hardware, and every kind of bad input.
#   talven_cli_test.sh PATH/TO/talven "LINKSAFE, QBX, ..."
# The second argument: the HID models' prefixes, as the build read them from
# reader/hid_models.inc.
set -u
talven=$(realpath "$1")
models=$2
source "$(dirname "$0")/expect.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

atr="3B 8A 80 01 54 61 6C 76 65 6E 43 61 72 64 1B"
long_apdu=$(printf '00%.0s' {1..256})

# ---- command line ----------------------------------------------------------
expect 2 'Usage: talven COMMAND' "$talven"
expect 0 'Commands:' "$talven" --help
# Every model of the table, in its order: "LINKSAFE\.\.\., QBX\.\.\., ..."
expect 0 "Reader names: $(sed 's/, /\\.\\.\\., /g; s/$/\\.\\.\\./' <<<"$models") are USB readers;" \
  "$talven" --help
expect 2 'unknown command "frobnicate" \(see "talven --help"\)' "$talven" frobnicate
for command in status list atr apdu script des card; do
  expect 0 "Usage: talven $command" "$talven" "$command" --help
done
expect 0 'Usage: talven atr NAME' "$talven" help atr
expect 2 'unknown option --bogus \(see "talven apdu --help"\)' "$talven" apdu X 00840000 --bogus
expect 2 'unknown option --reset' "$talven" atr X --reset
expect 2 'apdu takes a reader name and at least one APDU' "$talven" apdu X
expect 2 'atr takes one reader name' "$talven" atr
expect 2 'atr takes one reader name' "$talven" atr A B
expect 2 'name at least one reader' "$talven" status
expect 2 'list takes no arguments' "$talven" list extra
expect 2 'des takes encrypt or decrypt' "$talven" des encrypt 00
expect 2 'unknown operation "scramble"' "$talven" des scramble 0000000000000000 0000000000000000
expect 2 'card takes create FILE --atr HEX, or show FILE' "$talven" card
expect 2 'script takes a reader name and a script file' "$talven" script X
expect 2 '--atr needs a value \(HEX\)' "$talven" card create CardImage1 --atr

# "--" ends the options: every word after it is an argument.
expect 2 "malformed hex \"--json\": '-' is not a hex digit" "$talven" apdu -- X 00840000 --json
[[ $("$talven" apdu -- X 00840000 --json 2>/dev/null) == "" ]] ||
  fail "talven printed JSON for a --json after --"
expect 0 '^85E813540F0AB405$' "$talven" -- des encrypt 133457799BBCDFF1 0123456789ABCDEF
expect 0 '^85E813540F0AB405$' "$talven" des -- encrypt 133457799BBCDFF1 0123456789ABCDEF
expect 2 'unknown operation "--help"' "$talven" des -- --help 0000000000000000 0000000000000000

# ---- bad APDUs: refused before any reader is opened --------------------------
expect 2 "malformed hex \"00A4 04G0\": 'G' is not a hex digit \(column 8\)" \
  "$talven" apdu /no/such/port "00A4 04G0"
expect 2 'odd number of hex digits \(5\)' "$talven" apdu /no/such/port 00A40
expect 2 'a separator splits a byte at column 2' "$talven" apdu /no/such/port "0 0A40400"
expect 2 'APDU too long: 256 bytes, at most 255' "$talven" apdu /no/such/port "$long_apdu"
expect 2 'APDU too short: 3 bytes' "$talven" apdu /no/such/port 008400
expect 2 'APDU too short: 0 bytes' "$talven" apdu /no/such/port ""
expect 2 "'G' is not a hex digit" "$talven" apdu /no/such/port 00840000 0G
expect 2 'the reader name is empty' "$talven" apdu "" 00840000

# ---- readers that are not there ------------------------------------------------
expect 1 'cannot open reader "/no/such/port": no serial port of that name' \
  "$talven" apdu /no/such/port 00840000
expect 1 'cannot open reader "/no/such/port"' "$talven" atr /no/such/port
expect 1 'cannot open reader "TR750": no such USB reader' "$talven" atr TR750
expect 1 'cannot open reader "FILECARD": a card number must follow' "$talven" atr FILECARD
expect 1 '"" +no reader for this name \(GetReaderStatus answered 20\)' "$talven" status ""
expect 0 '"/dev/ttyS99" +undetermined \(500\)' "$talven" status /dev/ttyS99

# ---- DES ----------------------------------------------------------------------
expect 2 'the key must be 8 bytes \(16 hex digits\), not 2' \
  "$talven" des encrypt 1334 0123456789ABCDEF
expect 2 'the block must be 8 bytes \(16 hex digits\), not 9' \
  "$talven" des decrypt 133457799BBCDFF1 0123456789ABCDEF00
expect 2 'odd number of hex digits' "$talven" des encrypt 133457799BBCDFF 0123456789ABCDEF
expect 0 '^85E813540F0AB405$' "$talven" des encrypt 133457799BBCDFF1 0123456789ABCDEF
expect 0 '^0123456789ABCDEF$' "$talven" des decrypt "13 34 57 79 9B BC DF F1" 85:E8:13:54:0F:0A:B4:05
expect 0 '^\{"operation":"encrypt","key":"133457799BBCDFF1","input":"0123456789ABCDEF","output":"85E813540F0AB405","ok":true\}$' \
  "$talven" des encrypt 133457799BBCDFF1 0123456789ABCDEF --json

# ---- card images ----------------------------------------------------------------
expect 2 'card create needs --atr HEX' "$talven" card create CardImage1
expect 2 'odd number of hex digits' "$talven" card create CardImage1 --atr 3B0
expect 2 'an ATR of 1 to 100 bytes, not 0' "$talven" card create CardImage1 --atr ""
expect 2 'an ATR of 1 to 100 bytes, not 101' "$talven" card create CardImage1 \
  --atr "$(printf '3B%.0s' {1..101})"
[[ ! -e CardImage1 ]] || fail "a refused card create left CardImage1 behind"
expect 0 'Wrote 10656 bytes to CardImage1' "$talven" card create CardImage1 --atr "$atr"
[[ $(stat -c %s CardImage1) -eq 10656 ]] || fail "CardImage1 is not 10656 bytes"
[[ $(head -c 17 CardImage1 | od -An -tx1 | tr -d ' \n') == 000f3b8a800154616c76656e436172641b ]] ||
  fail "CardImage1 does not begin with the ATR's length and the ATR"
expect 2 '"CardImage1" exists; --force replaces it' "$talven" card create CardImage1 --atr 3B00
expect 0 'TCK +1B +correct' "$talven" card show CardImage1
expect 0 'Open it as reader "FILECARD1"' "$talven" card show CardImage1
expect 0 'warning: the ATR is not well formed: TS is 3A' \
  "$talven" card create CardImage2 --atr 3A00 --force
expect 0 'T0 +00 +interface bytes: none; 0 historical bytes' "$talven" card show CardImage2
expect 2 '--atr and --force belong to card create' "$talven" card show CardImage1 --atr 3B
expect 1 '"missing" does not exist' "$talven" card show missing
expect 1 '"." is not a regular file' "$talven" card show .
head -c 10655 CardImage1 >CardImage3
expect 1 'the file holds 10655 bytes; a card image holds exactly 10656' "$talven" card show CardImage3
printf '\0\145' | cat - CardImage3 | head -c 10656 >CardImage4
expect 1 'the ATR length is 101; it must be 1 to 100' "$talven" card show CardImage4
head -c 1 CardImage1 >short
expect 1 'the file holds 1 byte; a card image holds exactly 10656' "$talven" card show short

expect 0 'Wrote 10656 bytes to --odd' "$talven" card create --atr 3B00 -- --odd
expect 0 '^--odd: a valid card image' "$talven" card show -- --odd

# Only regular files are read or written; nothing else blocks or is touched.
mkfifo fifo
ln -s CardImage1 link
expect 1 '"fifo" is not a regular file' timeout 10 "$talven" card show fifo
expect 2 '"fifo" exists; --force replaces it' timeout 10 "$talven" card create fifo --atr 3B00
expect 1 '"fifo" is not a regular file' timeout 10 "$talven" card create fifo --atr 3B00 --force
expect 1 '"link" is a symbolic link; only a regular file is written' \
  "$talven" card create link --atr 3B00 --force
expect 1 '"/dev/null" is not a regular file' "$talven" card create /dev/null --atr 3B00 --force
expect 1 'cannot use "no/such/dir/CardImage1": its directory does not exist' \
  "$talven" card create no/such/dir/CardImage1 --atr 3B00
[[ $(stat -c %s CardImage1) -eq 10656 ]] || fail "a refused card create changed CardImage1"
# A readable size but no permission to open: not "too short".
if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null; then
  chmod 755 "$work"
  cp CardImage1 CardImage5
  chmod 000 CardImage5
  expect 1 'cannot open "CardImage5": permission denied' \
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$talven" card show CardImage5
  rm -f CardImage5
fi

# ---- file-backed cards: images in the current directory -------------------------
expect 0 '"FILECARD1" +present \(100\)' "$talven" status FILECARD1
expect 0 '"FILECARD9" +absent \(200\)' "$talven" status FILECARD9
expect 0 'historical 54 61 6C 76 65 6E 43 61 72 64  "TalvenCard"' "$talven" atr FILECARD1
expect 0 'TD2 +01 +protocol T=1; next: none' "$talven" atr FILECARD1
expect 0 'CT_open\("FILECARD1"\) -> 101 ' "$talven" atr FILECARD1 --trace
expect 0 'ICC_reset -> 0x9000, ATR 3B 8A 80 01 .* \([0-9.]+ ms\)' "$talven" atr FILECARD1 --trace
expect 0 '^\{"reader":"FILECARD1","sw":"9000","atr":\{"hex":"3B8A800154616C76656E436172641B"' \
  "$talven" atr FILECARD1 --json
expect 0 'problem: TS is 3A, neither 3B nor 3F' "$talven" atr FILECARD2
expect 1 'the card reset failed: 62 00  no card: the card image was missing at open' \
  "$talven" atr FILECARD9
expect 1 'cannot open reader "FILECARD3": CardImage3 in the current directory is no usable card' \
  "$talven" atr FILECARD3
expect 1 'a file-backed card takes no APDUs' "$talven" apdu FILECARD1 0084000008
expect 1 '^ATR 3B 8A 80 01 54 61 6C 76 65 6E 43 61 72 64 1B$' "$talven" apdu FILECARD1 0084000008 --reset
expect_input '00 84 00 00 08' 1 'line 1: the library answered 0xFFFF: a file-backed card' \
  "$talven" script FILECARD1 -

# ---- scripts: checked whole before anything is sent -------------------------------
printf '00 84 00 00 08 = 9000\n00 84 0\n# fine\n00 84 00 00 08 = 9O00\n' >bad.script
expect 2 'line 2: malformed hex "00 84 0": odd number' "$talven" script /no/such/port bad.script
expect 2 "line 4: expected status word \"9O00\": 'O' is neither a hex digit nor x" \
  "$talven" script /no/such/port bad.script
expect_input '00 A4 04' 2 'line 1: APDU too short' "$talven" script /no/such/port -
expect_input '# only a comment' 2 'the script holds no APDU' "$talven" script /no/such/port -
expect 2 'cannot read the script "missing.script"' "$talven" script /no/such/port missing.script
expect_input '00 84 00 00 08' 1 'cannot open reader "/no/such/port"' \
  "$talven" script /no/such/port -

# A stop request while the script is still being read from standard input.
set -m  # without job control a background job ignores SIGINT
sleep 20 | "$talven" script /no/such/port - --json >stdin.out 2>stdin.err &
talven_pid=$!
feeder=$(jobs -p %+)
for _ in $(seq 200); do  # until talven waits in its read
  [[ $(cat "/proc/$talven_pid/comm" 2>/dev/null) == talven &&
    $(awk '{print $3}' "/proc/$talven_pid/stat" 2>/dev/null) == S ]] && break
  sleep 0.02
done
kill -INT "$talven_pid"
wait "$talven_pid"
status=$?
kill "$feeder" 2>/dev/null
set +m
[[ $status -eq 130 ]] || fail "SIGINT while reading a script: status $status, not 130"
[[ $(cat stdin.out) == '{"interrupted":"SIGINT","ok":false,"error":"interrupted by SIGINT"}' ]] ||
  fail "SIGINT while reading a script: $(cat stdin.out stdin.err)"

# ---- JSON for scripts: one document, also on failure --------------------------------
expect 0 '^\{"readers":\[\{"name":"/dev/ttyS99","result":0,"status":500,"presence":"undetermined"\}\],"ok":true\}$' \
  "$talven" status /dev/ttyS99 --json
expect 2 '^\{"ok":false,"error":"malformed hex \\"0G\\"' "$talven" --json apdu X 0G
expect 1 '"reader":"/no/such/port","ok":false,"error":"cannot open reader' \
  "$talven" atr /no/such/port --json
expect 0 '"usb":\[\{"name":"LINKSAFE",.*"serial":\[' "$talven" list --json
expect 0 '"historical_text":"TalvenCard"' "$talven" card show CardImage1 --json
# A name that is not UTF-8: U+FFFD in the text, the bytes in hex beside it.
cp CardImage1 "$(printf 'caf\351')"
expect 0 '^\{"file":"caf\\ufffd","file_hex":"636166E9","size":10656,' \
  "$talven" card show "$(printf 'caf\351')" --json

finish
