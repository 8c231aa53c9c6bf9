# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# Helpers for the tests that run the tools as processes. Source it; call
# `finish` at the end.
#   expect STATUS PATTERN PROGRAM ARGS...   runs PROGRAM with stdin from /dev/null
#   expect_input TEXT STATUS PATTERN PROGRAM ARGS...   feeds TEXT on stdin
# Each checks the exit status and that stdout and stderr together match the
# extended regular expression PATTERN.
failures=0
checks=0

check_run() {  # input status pattern program args...
  local input=$1 status=$2 pattern=$3
  shift 3
  local output actual
  output=$(printf '%s' "$input" | "$@" 2>&1)
  actual=$?
  checks=$((checks + 1))
  if [[ $actual -ne $status ]] || ! grep -qE -- "$pattern" <<<"$output"; then
    failures=$((failures + 1))
    printf 'FAIL: %s\n  exit status %d, wanted %d; output should match /%s/:\n' \
      "$*" "$actual" "$status" "$pattern"
    sed 's/^/    | /' <<<"$output"
  fi
}

expect() { check_run "" "$@"; }
expect_input() { check_run "$@"; }

# fail MESSAGE: a check of its own.
fail() {
  failures=$((failures + 1))
  echo "FAIL: $*"
}

finish() {
  echo "$checks checks, $failures failed"
  [[ $failures -eq 0 ]]
}
