#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# The HID benchmark: builds the native RelWithDebInfo build and runs hid_bench, which restarts
# itself under libumockdev-preload.so.0 (Debian: umockdev, libumockdev-dev) and serves a QBX
# reader on an emulated hidraw node: the library's round trip against a raw write/poll/read
# report loop on the same kind of node (interleaved repetitions, the ratio of the medians), and
# the call after an unasked report and after a failed exchange, once each (about 11 s).
# Extra arguments go to the benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j2 --target hid_bench >/dev/null
build/native/bench/hid_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true "$@"
