# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
"""The module's type hints hold: mypy --strict finds nothing (where mypy is
installed: Debian's mypy, scripts/install-deps.sh)."""

from __future__ import annotations

import os
import shutil
import subprocess
import unittest

from support import SOURCE_DIR


class TypesTest(unittest.TestCase):

    def test_mypy_strict(self) -> None:
        mypy = shutil.which("mypy")
        if not mypy:
            self.skipTest("mypy is not installed")
        done = subprocess.run([mypy, "--strict", "--cache-dir", os.devnull, "talvenreader"],
                              cwd=os.path.join(SOURCE_DIR, "python"), stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        self.assertEqual(done.returncode, 0, done.stdout)


if __name__ == "__main__":
    unittest.main()
