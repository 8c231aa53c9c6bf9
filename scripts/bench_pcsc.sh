#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# APDU round trips through pcscd and the PC/SC driver against the library
# called directly and against a null driver in the same pcscd, in one run:
# builds the native RelWithDebInfo build, starts the pcscd test's private pcscd
# (without --debug) with a talven-sim reader (without --trace) and a reader of
# tests/pcsc/null_ifd_driver.cpp, and times GET CHALLENGE, one call of each in
# turn: pyscard's SCardTransmit to both, and the library through ctypes on a
# second talven-sim reader with the same options (the driver holds its own
# reader's port). Prints the median rates and round trips and their ratios.
# Argument: round trips of each (default 3000).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j2 --target ifd-talven ifd-null talven-sim TalvenReader >/dev/null
/usr/bin/python3 bench/pcscd_bench.py build/native/pcsc/libifd-talven.so \
  build/native/tools/talven-sim build/native/libTalvenReader.so "${1:-3000}" \
  build/native/pcsc/libifd-null.so | tail -n 4
