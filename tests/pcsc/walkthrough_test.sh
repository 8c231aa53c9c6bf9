#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# docs/pcsc.md's walkthrough without hardware, run as it stands: the shell
# block between its walkthrough markers, from a folder whose build/native is
# this build, and what it prints held to the page's output block (`xx`: any
# byte). Exit 77 (saying why) where it cannot run: not root, or pcscd,
# unshare or pyscard missing.
#   walkthrough_test.sh BUILD_DIR
set -u
build=$(realpath "$1")
page=$(cd "$(dirname "$0")/../.." && pwd)/docs/pcsc.md
skip() { echo "SKIPPED: $*"; exit 77; }
[[ $(id -u) -eq 0 ]] || skip "the walkthrough runs as root"
# The walkthrough is for Debian's own commands: its python3 has pyscard.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH
command -v pcscd >/dev/null || skip "pcscd is not installed"
command -v unshare >/dev/null || skip "unshare is not installed"
python3 -c 'import smartcard' 2>/dev/null || skip "pyscard (python3-pyscard) is not installed"

work=$(mktemp -d /tmp/talven-walkthrough.XXXXXX)
block_pid=
cleanup() {
  # Whatever the block left running when it failed, its whole session.
  [[ -n $block_pid ]] && kill -- -"$block_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# block NAME: the lines inside the fence between <!-- NAME:begin --> and :end.
block() {
  sed -n "/^<!-- $1:begin -->\$/,/^<!-- $1:end -->\$/p" "$page" | sed '1,2d;$d' | sed '$d'
}
block walkthrough >"$work/walkthrough.sh"
block walkthrough-output >"$work/expected"
[[ -s $work/walkthrough.sh && -s $work/expected ]] || { echo "FAIL: no walkthrough in $page"; exit 1; }

mkdir -p "$work/checkout/build"
ln -s "$build" "$work/checkout/build/native"
cd "$work/checkout"
# A session of its own, whose leader's id names the group of everything the
# block starts; at most 120 s.
setsid timeout 120 bash "$work/walkthrough.sh" >"$work/out" 2>"$work/err" &
block_pid=$!
wait "$block_pid"
status=$?
failed=0
if kill -- -"$block_pid" 2>/dev/null; then
  echo "FAIL: the walkthrough left processes running"
  failed=1
fi
block_pid=
if [[ $status -ne 0 ]]; then
  echo "FAIL: the walkthrough ended with status $status$( ((status == 124)) && echo ": it took over 120 s")"
  failed=1
fi
# Line by line: the same number of lines, each matching its expected line.
if [[ $(wc -l <"$work/out") -ne $(wc -l <"$work/expected") ]]; then
  failed=1
else
  while IFS= read -r -u 3 expected && IFS= read -r -u 4 actual; do
    pattern=^$(sed 's/[]\\*.^$(){}+?|[]/\\&/g; s/xx/[0-9A-F]{2}/g' <<<"$expected")\$
    grep -qE -- "$pattern" <<<"$actual" || failed=1
  done 3<"$work/expected" 4<"$work/out"
fi
if ((failed)); then
  echo "FAIL: the walkthrough printed:"
  sed 's/^/    | /' "$work/out" "$work/err"
  echo "  and the page says:"
  sed 's/^/    | /' "$work/expected"
  exit 1
fi
echo "the walkthrough of docs/pcsc.md ran and printed what the page says"
