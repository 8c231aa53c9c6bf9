#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# The DES benchmark: builds the native RelWithDebInfo build and runs DesEncrypt side by side
# with OpenSSL's DES (interleaved repetitions; the median CPU time per block of each), then
# prints the two throughput ratios. Extra arguments go to the benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j2 --target des_bench >/dev/null
build/native/bench/des_bench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true "$@"
