# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
"""The module as cmake --install leaves it: imported from the prefix's
dist-packages, it finds the library of the same prefix by itself, also
after the prefix has moved; under /usr it leaves the search to the dynamic
linker. Runs where TALVEN_BUILD_DIR names a built tree to install."""

from __future__ import annotations

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from typing import Dict, List

from support import SIM_ATR

SHOW = """
import sys, talvenreader
library = talvenreader.load_library()
print(library.path)
print(talvenreader.des_encrypt(bytes.fromhex("133457799BBCDFF1"),
                               bytes.fromhex("0123456789ABCDEF")).hex())
if len(sys.argv) > 1:
    with talvenreader.Reader(sys.argv[1]) as reader:
        print(reader.reset_card().hex())
"""


class InstallTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls) -> None:
        cls.build = os.environ.get("TALVEN_BUILD_DIR", "")
        if not cls.build:
            raise unittest.SkipTest("TALVEN_BUILD_DIR names no build tree to install")
        cls.cmake = os.environ.get("TALVEN_CMAKE", "cmake")

    def setUp(self) -> None:
        directory = tempfile.TemporaryDirectory(prefix="talven-python-install-")
        self.addCleanup(directory.cleanup)
        self.work = directory.name

    def install(self, prefix: str, destdir: str = "") -> None:
        """cmake --install, always staged under a DESTDIR: the PC/SC driver goes
        to pcsc-lite's own folder, outside the prefix, and must not land in the
        machine's. Without a destdir of the caller's, the staged prefix is
        moved to where it was asked for."""
        stage = destdir or os.path.join(self.work, "stage-of-" + os.path.basename(prefix))
        env = dict(os.environ, DESTDIR=stage)
        done = subprocess.run([self.cmake, "--install", self.build, "--prefix", prefix],
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True)
        self.assertEqual(done.returncode, 0, done.stdout)
        if not destdir:
            shutil.move(stage + prefix, prefix)

    def run_python(self, prefix: str, *command: str) -> List[str]:
        """SHOW in a python3 that knows nothing of the build tree."""
        env: Dict[str, str] = {k: v for k, v in os.environ.items()
                               if k not in ("TALVEN_LIBRARY", "PYTHONPATH")}
        env["PYTHONPATH"] = os.path.join(prefix, "lib", "python3", "dist-packages")
        done = subprocess.run([*command, sys.executable, "-c", SHOW, *(["{port}"] if command
                                                                       else [])],
                              cwd=self.work, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        self.assertEqual(done.returncode, 0, done.stdout)
        return done.stdout.split()

    def test_the_prefix_library_is_found_and_follows_a_move(self) -> None:
        prefix = os.path.join(self.work, "prefix")
        self.install(prefix)
        library = glob.glob(os.path.join(prefix, "lib*", "**", "libTalvenReader.so.1"),
                            recursive=True)
        self.assertEqual(len(library), 1)
        path, block = self.run_python(prefix)
        self.assertEqual((path, block), (library[0], "85e813540f0ab405"))

        moved = os.path.join(self.work, "moved")
        shutil.move(prefix, moved)
        path, _ = self.run_python(moved)
        self.assertEqual(path, library[0].replace(prefix, moved, 1))

        # The installed talven-sim, and the installed module through it.
        *_, atr = self.run_python(moved, os.path.join(moved, "bin", "talven-sim"), "--")
        self.assertEqual(atr, SIM_ATR.hex())

    def test_under_usr_the_dynamic_linker_finds_the_library(self) -> None:
        stage = os.path.join(self.work, "stage")
        self.install("/usr", destdir=stage)
        module = os.path.join(stage, "usr", "lib", "python3", "dist-packages", "talvenreader")
        with open(os.path.join(module, "_library.py")) as f:
            self.assertIn("RELATIVE_PATH: Optional[str] = None\n", f.read())


if __name__ == "__main__":
    unittest.main()
