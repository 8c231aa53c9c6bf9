# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
"""Finding and loading the library, on Linux and (as far as it runs here) on
Windows: where the loader looks and in what order, the calling convention,
the C types of the eight calls, reader names as bytes."""

from __future__ import annotations

import codecs
import ctypes
import os
import sys
import types
import unittest
from typing import Dict, List, Optional
from unittest import mock

import talvenreader
from talvenreader import _native, _reader
from support import SOURCE_DIR


class CandidatesTest(unittest.TestCase):

    def test_order(self) -> None:
        found = lambda name: f"/found/lib{name}.so.1"
        not_found = lambda name: None
        env = {"TALVEN_LIBRARY": "/env/lib.so"}
        cases = [
            # (what, explicit, environment, system, installed, find_library, candidates)
            ("an explicit path alone", "/x/lib.so", env, "linux", "/inst/lib.so", found,
             ["/x/lib.so"]),
            ("the environment alone", None, env, "linux", "/inst/lib.so", found, ["/env/lib.so"]),
            ("an empty variable counts for nothing", None, {"TALVEN_LIBRARY": ""}, "linux",
             None, not_found, ["libTalvenReader.so.1"]),
            ("the install's, the search's, the soname", None, {}, "linux", "/inst/lib.so", found,
             ["/inst/lib.so", "/found/libTalvenReader.so.1", "libTalvenReader.so.1"]),
            ("the same place once", None, {}, "linux", None, lambda name: "libTalvenReader.so.1",
             ["libTalvenReader.so.1"]),
            ("Windows: the DLL's name last", None, {}, "win32", "C:\\p\\bin\\TalvenReader.dll",
             lambda name: "C:\\w\\TalvenReader.dll",
             ["C:\\p\\bin\\TalvenReader.dll", "C:\\w\\TalvenReader.dll", "TalvenReader.dll"]),
            ("Windows: nothing found", None, {}, "win32", None, not_found, ["TalvenReader.dll"]),
        ]
        for what, explicit, environ, system, installed, search, expected in cases:
            with self.subTest(what):
                self.assertEqual(
                    _native.candidates(explicit, environ, system, installed, search), expected)

    def test_the_calling_convention(self) -> None:
        class WinDLL:  # stands for ctypes.WinDLL, which only Windows has
            pass

        with mock.patch.object(ctypes, "WinDLL", WinDLL, create=True):
            self.assertIs(_native.dll_class("win32"), WinDLL)
        self.assertIs(_native.dll_class("linux"), ctypes.CDLL)


class InstalledLibraryTest(unittest.TestCase):

    def test_the_recorded_path(self) -> None:
        here = os.path.dirname(os.path.abspath(_native.__file__))
        existing = os.path.relpath(os.path.abspath(__file__), here)
        cases = [
            # (what, RELATIVE_PATH, what installed_library() gives)
            ("none recorded (an install under /usr)", None, None),
            ("a file relative to the module", existing, os.path.abspath(__file__)),
            ("a file that is gone", "../../no/such/libTalvenReader.so.1", None),
        ]
        for what, recorded, expected in cases:
            with self.subTest(what):
                module = types.ModuleType("talvenreader._library")
                module.RELATIVE_PATH = recorded  # type: ignore[attr-defined]
                with mock.patch.dict(sys.modules, {"talvenreader._library": module}):
                    self.assertEqual(_native.installed_library(), expected)
        # The source tree has none.
        self.assertNotIn("talvenreader._library", sys.modules)
        self.assertIsNone(_native.installed_library())


class LoadTest(unittest.TestCase):

    def test_a_named_library_that_does_not_load_is_an_error(self) -> None:
        # No falling back to another library than the one named.
        with self.assertRaises(talvenreader.LibraryNotFoundError) as caught:
            talvenreader.Library("/no/such/libTalvenReader.so.1")
        self.assertIn("/no/such/libTalvenReader.so.1", str(caught.exception))
        with mock.patch.dict(os.environ, {"TALVEN_LIBRARY": "/no/such/env.so"}):
            with self.assertRaises(talvenreader.LibraryNotFoundError) as caught:
                talvenreader.Library()
        self.assertIn("/no/such/env.so", str(caught.exception))
        self.assertIsInstance(caught.exception, OSError)

    def test_every_place_tried_is_named(self) -> None:
        with mock.patch.dict(os.environ, {"TALVEN_LIBRARY": ""}), \
                mock.patch.object(_native, "installed_library", lambda: "/inst/lib.so"), \
                mock.patch.object(_native.ctypes.util, "find_library", lambda name: None), \
                mock.patch.object(_native, "SONAME", "libTalvenReaderMissing.so.1"):
            with self.assertRaises(talvenreader.LibraryNotFoundError) as caught:
                talvenreader.Library()
        for place in ("/inst/lib.so", "libTalvenReaderMissing.so.1", "TALVEN_LIBRARY"):
            self.assertIn(place, str(caught.exception))

    def test_the_library_under_test_loads(self) -> None:
        library = talvenreader.Library(os.environ["TALVEN_LIBRARY"])
        self.assertEqual(library.path, os.environ["TALVEN_LIBRARY"])
        self.assertEqual(library.CT_close(0x7FFFFFFF), -1)


class SignaturesTest(unittest.TestCase):
    """The C types of the eight calls against api/exports.txt, the library's
    list of its exports: the names, and the bytes a 32-bit __stdcall caller
    pushes. A wrong count there unbalances the stack of 32-bit Windows."""

    def exports(self) -> Dict[str, int]:
        with open(os.path.join(SOURCE_DIR, "api", "exports.txt")) as f:
            rows = [line.split() for line in f if line.strip() and not line.startswith("#")]
        return {name: int(size) for _, name, size in rows}

    def test_the_eight_calls(self) -> None:
        def pushed(argument: type) -> int:
            # 32 bits a slot: every argument here is a 32-bit integer or a pointer.
            if issubclass(argument, (ctypes._Pointer, ctypes.c_char_p)):  # type: ignore[attr-defined]
                return 4
            return max(4, ctypes.sizeof(argument))

        exports = self.exports()
        self.assertEqual(sorted(_native.SIGNATURES), sorted(exports))
        for name, (_, arguments) in _native.SIGNATURES.items():
            with self.subTest(name):
                self.assertEqual(sum(pushed(a) for a in arguments), exports[name])


class NameTest(unittest.TestCase):

    def test_names(self) -> None:
        cases: List[tuple] = [
            # (name, system, bytes, or None for ValueError)
            ("FILECARD1", "linux", b"FILECARD1"),
            (b"/dev/ttyUSB0", "linux", b"/dev/ttyUSB0"),
            ("/dev/caf\xe9", "linux", "/dev/caf\xe9".encode()),
            # a name that came from bytes that are not UTF-8 goes back to them
            (os.fsdecode(b"/dev/caf\xe9"), "linux", b"/dev/caf\xe9"),
            ("FILECARD1\0", "linux", None),
            (b"COM1\0", "win32", None),
            (b"\\\\.\\COM10", "win32", b"\\\\.\\COM10"),
        ]
        for name, system, expected in cases:
            with self.subTest(name=name, system=system):
                if expected is None:
                    with self.assertRaises(ValueError):
                        _reader.encode_name(name, system)
                else:
                    self.assertEqual(_reader.encode_name(name, system), expected)


    def test_windows_names_are_in_the_ansi_code_page(self) -> None:
        # Python has the "mbcs" codec (the ANSI code page) only on Windows:
        # here it stands for code page 1252.
        def search(name: str) -> Optional[codecs.CodecInfo]:
            return codecs.lookup("cp1252") if name == "mbcs" else None

        codecs.register(search)
        self.addCleanup(codecs.unregister, search)
        self.assertEqual(_reader.encode_name("caf\xe9", "win32"), b"caf\xe9")
        self.assertEqual(_reader.encode_name("caf\xe9", "linux"), b"caf\xc3\xa9")

if __name__ == "__main__":
    unittest.main()
