# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
"""The example of docs/python.md runs under talven-sim and prints what the
page shows."""

from __future__ import annotations

import os
import re
import subprocess
import sys
import tempfile
import unittest

from support import SOURCE_DIR


class DocsExampleTest(unittest.TestCase):

    def test_the_example_prints_what_the_page_shows(self) -> None:
        sim = os.environ.get("TALVEN_SIM")
        if not sim:
            self.skipTest("TALVEN_SIM does not name talven-sim")
        with open(os.path.join(SOURCE_DIR, "docs", "python.md")) as f:
            page = f.read()
        example = page[page.index("## An example"):]
        code = re.search(r"```python\n(.*?)```", example, re.S)
        shown = re.search(r"```console\n\$ talven-sim -- python3 show_card.py \{port\}\n(.*?)```",
                          example, re.S)
        assert code and shown
        with tempfile.TemporaryDirectory(prefix="talven-python-docs-") as directory:
            script = os.path.join(directory, "show_card.py")
            with open(script, "w") as f:
                f.write(code.group(1))
            done = subprocess.run([sim, "--", sys.executable, script, "{port}"], cwd=directory,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, shown.group(1))


if __name__ == "__main__":
    unittest.main()
