#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# The man pages made at build time: groff reads them without a warning, and
# each holds what the tool's --help says: every command with its options for
# talven, every option for talven-sim. A help text the page maker misreads
# shows here as a part missing from the page.
#   man_pages_test.sh MAN_DIR PATH/TO/talven PATH/TO/talven-sim "LINKSAFE, QBX, ..."
# The last argument: the HID models' prefixes, as the build read them from
# reader/hid_models.inc.
set -u
man_dir=$1 talven=$2 sim=$3 models=$4
source "$(dirname "$0")/expect.sh"
command -v groff >/dev/null || { echo "SKIPPED: groff is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The page as plain text, one paragraph a line (no filling into lines, no
# hyphenation), so that a phrase of the help is found whole.
render() {  # page output
  groff -man -Tascii -ww -rLL=5000n -rHY=0 -P-cbou "$1" >"$2" 2>"$work/warnings" ||
    fail "groff cannot read $1"
  [[ -s $work/warnings ]] && fail "groff warns on $1: $(cat "$work/warnings")"
}

# Expects every literal TEXT... in the rendered page.
holds() {  # rendered what text...
  local rendered=$1 what=$2 text
  shift 2
  for text in "$@"; do
    checks=$((checks + 1))
    grep -qF -- "$text" "$rendered" || fail "$what: the page lacks \"$text\""
  done
}

# The option rows of one --help, "  --name VALUE  what it does", as two
# lines each: "--name VALUE", then "what it does" (its first line).
options_of() {
  sed -n 's/^  \(--[a-z-]*\( [A-Z]\+\)\?\)  \+\([^ ].*\)/\1\n\3/p'
}

for page in talven.1 talven-sim.1; do
  [[ -f $man_dir/$page ]] || { fail "no $man_dir/$page"; finish; exit; }
  render "$man_dir/$page" "$work/$page.txt"
done

page=$work/talven.1.txt
holds "$page" "talven.1" NAME SYNOPSIS DESCRIPTION COMMANDS "EXIT STATUS" TALVEN_TRACE \
  "talven - smart cards and card readers through the TalvenReader library" \
  "Reader names: $(sed 's/, /..., /g; s/$/.../' <<<"$models") are USB readers;"
mapfile -t synopses < <("$talven" --help | sed -n '/^Commands:/,/^$/s/^  \(.*[^ ]\)  \+[^ ].*/\1/p')
[[ ${#synopses[@]} -gt 0 ]] || fail "no commands read from talven --help"
for synopsis in "${synopses[@]}"; do
  command=${synopsis%% *}
  help=$("$talven" help "$command")
  # The command's heading, its one-line summary, and every option.
  holds "$page" "talven $command" "talven $synopsis" "$(sed -n 3p <<<"$help")"
  mapfile -t options < <(options_of <<<"$help")
  holds "$page" "talven $command" "${options[@]}"
done
# The usage's last words and an example of a command's details.
holds "$page" "talven.1" 'Run "talven COMMAND --help" for what a command prints and its options.' \
  "talven des encrypt 133457799BBCDFF1 0123456789ABCDEF    ->  85E813540F0AB405"

page=$work/talven-sim.1.txt
holds "$page" "talven-sim.1" NAME SYNOPSIS DESCRIPTION OPTIONS \
  "talven-sim [OPTIONS] -- COMMAND ARG... run COMMAND, then stop" \
  'talven-sim -- talven apdu {port} "00 A4 04 00 07 A0 00 00 07 77 54 52"'
mapfile -t options < <("$sim" --help | options_of)
[[ ${#options[@]} -gt 0 ]] || fail "no options read from talven-sim --help"
holds "$page" "talven-sim" "${options[@]}" "silent: the line stays open, nothing comes back)"
# The card's reference is docs/tools.md alone: the page points there.
holds "$page" "talven-sim.1" '"The simulated card" in docs/tools.md of the TalvenReader source.'

# man itself shows them, where it is installed.
if command -v man >/dev/null; then
  for name in talven.1 talven-sim.1; do
    expect 0 '^NAME' env MANWIDTH=80 man -l "$man_dir/$name"
  done
fi
finish
