# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
"""What the module's tests share: the simulated reader, card images, and the
source tree's paths. The library under test is the one TALVEN_LIBRARY names
(ctest sets it to the build tree's); TALVEN_SIM names talven-sim."""

from __future__ import annotations

import os
import signal
import subprocess
import unittest

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SIM_ATR = bytes.fromhex("3B 8A 80 01 54 61 6C 76 65 6E 43 61 72 64 1B")
APPLICATION_ID = bytes.fromhex("A0 00 00 07 77 54 52")

# The simulated card's files (sim/simulated_card_reader.cpp).
SIM_FILES = {
    0x2F00: bytes(ord("A") + i % 26 for i in range(300)),
    0x2F01: bytes(i * 17 for i in range(16)),
}


def select_file(file_id: int) -> bytes:
    return bytes([0x00, 0xA4, 0x00, 0x00, 0x02]) + file_id.to_bytes(2, "big")


def read_binary(offset: int, length: int) -> bytes:
    return bytes([0x00, 0xB0, offset >> 8, offset & 0xFF, length])


def card_image(atr: bytes) -> bytes:
    """A file-backed card's image: the ATR's length (2 bytes, big-endian), the
    ATR, filler up to 10656 bytes."""
    return len(atr).to_bytes(2, "big") + atr + bytes(10656 - 2 - len(atr))


class Simulator:
    """talven-sim serving one simulated reader on a pseudo-terminal."""

    def __init__(self, *options: str) -> None:
        tool = os.environ.get("TALVEN_SIM")
        if not tool:
            raise unittest.SkipTest("TALVEN_SIM does not name talven-sim")
        self.process = subprocess.Popen([tool, *options], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        assert self.process.stdout is not None
        self.port = self.process.stdout.readline().strip()
        if not self.port:
            self.process.wait(10)
            raise RuntimeError(f"talven-sim {' '.join(options)} printed no port")

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(10)
        if self.process.stdout:
            self.process.stdout.close()
