#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# The native test program once under Valgrind's memcheck: any memory error or
# definite or indirect leak fails the run.
#   scripts/memcheck.sh [native build dir]     (default: build/native)
# The tests' own allocation functions (tests/support/allocation_failure.cpp)
# stay in force: memcheck watches the malloc and free beneath them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
exec valgrind --quiet --error-exitcode=1 --leak-check=full \
  --errors-for-leak-kinds=definite,indirect \
  --soname-synonyms=somalloc=nouserintercepts \
  --suppressions=scripts/memcheck.supp \
  "$build/tests/talven_tests" --gtest_brief=1
