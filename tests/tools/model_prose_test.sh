#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# The HID models where they are written by hand: README.md (the reader names
# table and the table of models under "HID readers") and the public header's
# list of name prefixes hold exactly the models of reader/hid_models.inc, in
# its order.
#   model_prose_test.sh SOURCE_DIR PREFIX:CLASS:0xPPPP...
# One argument per model, as the build read them from the table.
set -u
root=$1
shift
source "$(dirname "$0")/expect.sh"

prefixes=() rows=()
for model in "$@"; do
  IFS=: read -r prefix class product <<<"$model"
  prefixes+=("$prefix")
  rows+=("| \`$prefix\` | \`$class\` | $product |")
done
[[ ${#prefixes[@]} -gt 0 ]] || fail "no models given"

# compare WHERE EXPECTED FOUND: one item a line each.
compare() {
  checks=$((checks + 1))
  [[ $2 == "$3" ]] && return
  fail "$1 does not list the models of reader/hid_models.inc. Write them as:"
  sed 's/^/    /' <<<"$2"
  echo "  It has:"
  sed 's/^/    /' <<<"$3"
}

readme=$root/README.md
# The row of the reader names table: `LINKSAFE…`, `QBX…`, ...
compare "README.md's row of USB HID reader models (\"Readers and their names\")" \
  "$(printf '%s…\n' "${prefixes[@]}")" \
  "$(grep '^| .*| USB HID reader models' "$readme" | grep -o '`[^`]*`' | tr -d '`')"
# The table of models: | `LINKSAFE` | `LinksafeReader` | 0xDD02 |
compare "README.md's table of models (\"HID readers\")" "$(printf '%s\n' "${rows[@]}")" \
  "$(grep -E '^\| `[^`]*` \| `[^`]*` \| 0x' "$readme")"
# "LINKSAFE..."  "QBX..." ...  USB HID readers (on one line or more)
compare "include/talvenreader.h's list of reader names" "$(printf '"%s..."\n' "${prefixes[@]}")" \
  "$(awk '/^ \*   "/ { on = 1 } on { print } /USB HID readers/ { exit }' \
    "$root/include/talvenreader.h" | grep -o '"[^"]*"')"
finish
