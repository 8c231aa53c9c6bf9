# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
"""Finds and loads the C library and declares its eight calls."""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import threading
from typing import Callable, List, Mapping, Optional, Union

from ._errors import LibraryNotFoundError

PathLike = Union[str, "os.PathLike[str]"]

ENVIRONMENT_VARIABLE = "TALVEN_LIBRARY"
SONAME = "libTalvenReader.so.1"
DLL_NAME = "TalvenReader.dll"


def installed_library() -> Optional[str]:
    """The library that `cmake --install` put beside this module's prefix, if
    the module came from such an install and the file is there."""
    try:
        from ._library import RELATIVE_PATH  # type: ignore[import]
    except ImportError:
        return None
    if RELATIVE_PATH is None:
        return None
    path = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), RELATIVE_PATH))
    return path if os.path.exists(path) else None


def candidates(explicit: Optional[PathLike], environ: Mapping[str, str], system: str,
               installed: Optional[str], find_library: Callable[[str], Optional[str]]) -> List[str]:
    """Where to look, in order. An explicit path, or else the environment
    variable, is the only candidate: naming a library and getting another
    would hide the mistake."""
    if explicit is not None:
        return [os.fspath(explicit)]
    if environ.get(ENVIRONMENT_VARIABLE):
        return [environ[ENVIRONMENT_VARIABLE]]
    found: List[str] = []
    if installed:
        found.append(installed)
    by_search = find_library("TalvenReader")
    if by_search:
        found.append(by_search)
    found.append(DLL_NAME if system == "win32" else SONAME)
    return list(dict.fromkeys(found))


def dll_class(system: str) -> Callable[[str], ctypes.CDLL]:
    """The exports are __stdcall on Windows (WinDLL), plain C elsewhere."""
    if system == "win32":
        return ctypes.WinDLL  # type: ignore[attr-defined, no-any-return]
    return ctypes.CDLL


_u8_p = ctypes.POINTER(ctypes.c_uint8)

# name: (result type, argument types), as include/talvenreader.h declares them.
SIGNATURES = {
    "CT_close": (ctypes.c_int32, [ctypes.c_uint32]),
    "CT_open": (ctypes.c_uint32, [ctypes.c_char_p]),
    "CT_reset": (ctypes.c_uint32, [ctypes.c_uint32]),
    "DesDecrypt": (None, [_u8_p, _u8_p, _u8_p]),
    "DesEncrypt": (None, [_u8_p, _u8_p, _u8_p]),
    "GetReaderStatus": (ctypes.c_int32, [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int32)]),
    "ICC_reset": (ctypes.c_uint32, [ctypes.c_uint32, _u8_p, _u8_p]),
    "ICC_tsi_api": (ctypes.c_uint32, [ctypes.c_uint32, ctypes.c_uint32, _u8_p, _u8_p, _u8_p]),
}


class Library:
    """The loaded C library: ``path`` is what was loaded, and each of the
    eight calls is an attribute of the same name with its C types declared
    (``lib.CT_open(b"FILECARD1")``)."""

    CT_close: Callable[..., int]
    CT_open: Callable[..., int]
    CT_reset: Callable[..., int]
    DesDecrypt: Callable[..., None]
    DesEncrypt: Callable[..., None]
    GetReaderStatus: Callable[..., int]
    ICC_reset: Callable[..., int]
    ICC_tsi_api: Callable[..., int]

    def __init__(self, path: Optional[PathLike] = None, *, system: str = sys.platform) -> None:
        load = dll_class(system)
        tried: List[str] = []
        for candidate in candidates(path, os.environ, system, installed_library(),
                                    ctypes.util.find_library):
            try:
                self.dll = load(candidate)
            except OSError as error:
                tried.append(f"{candidate}: {error}")
                continue
            self.path = candidate
            break
        else:
            raise LibraryNotFoundError(
                "TalvenReader's library was not found (pass its path, or set "
                f"{ENVIRONMENT_VARIABLE}); tried: " + "; ".join(tried))
        for name, (result, arguments) in SIGNATURES.items():
            function = getattr(self.dll, name)
            function.restype = result
            function.argtypes = arguments
            setattr(self, name, function)


_default: Optional[Library] = None
_default_lock = threading.Lock()


def load_library(path: Optional[PathLike] = None) -> Library:
    """The library at ``path``; without one, the library found as the docs
    say, loaded once for the process."""
    global _default
    if path is not None:
        return Library(path)
    with _default_lock:
        if _default is None:
            _default = Library()
        return _default
