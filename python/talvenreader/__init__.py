# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
"""TalvenReader from Python: contact smart cards through card readers.

    import talvenreader
    with talvenreader.Reader("FILECARD1") as reader:
        atr = reader.reset_card()

docs/python.md in the source tree describes every name.
"""

from __future__ import annotations

import ctypes
import enum
from typing import Optional

from ._errors import (CardImageError, LibraryNotFoundError, NoAnswerError, NoCardError,
                      NoReaderError, TalvenError)
from ._native import Library, load_library
from ._reader import Name, Reader, Response, encode_name

__all__ = [
    "CardImageError", "Library", "LibraryNotFoundError", "NoAnswerError", "NoCardError",
    "NoReaderError", "Reader", "ReaderStatus", "Response", "TalvenError", "des_decrypt",
    "des_encrypt", "load_library", "reader_status"
]

_STATUS_NO_READER = 20


class ReaderStatus(enum.IntEnum):
    """What GetReaderStatus says of a reader name."""

    PRESENT = 100
    ABSENT = 200
    UNDETERMINED = 500  # serial readers always


def reader_status(name: Name, library: Optional[Library] = None) -> ReaderStatus:
    """Whether a reader of that name is present, without opening it."""
    lib = library if library is not None else load_library()
    status = ctypes.c_int32(0)
    result = lib.GetReaderStatus(encode_name(name), ctypes.byref(status))
    if result == _STATUS_NO_READER:
        raise NoReaderError(f"GetReaderStatus: no reader for the name {name!r}")
    if result != 0:
        raise TalvenError(f"GetReaderStatus returned {result}")
    return ReaderStatus(status.value)


def _des(call: str, key: bytes, block: bytes, library: Optional[Library]) -> bytes:
    key, block = bytes(key), bytes(block)
    if len(key) != 8 or len(block) != 8:
        raise ValueError(f"DES takes an 8-byte key and an 8-byte block, not {len(key)} and "
                         f"{len(block)}")
    lib = library if library is not None else load_library()
    out = (ctypes.c_uint8 * 8)()
    getattr(lib, call)(out, (ctypes.c_uint8 * 8).from_buffer_copy(block),
                       (ctypes.c_uint8 * 8).from_buffer_copy(key))
    return bytes(out)


def des_encrypt(key: bytes, block: bytes, library: Optional[Library] = None) -> bytes:
    """One 8-byte block encrypted with single DES (parity bits ignored)."""
    return _des("DesEncrypt", key, block, library)


def des_decrypt(key: bytes, block: bytes, library: Optional[Library] = None) -> bytes:
    """One 8-byte block decrypted with single DES (parity bits ignored)."""
    return _des("DesDecrypt", key, block, library)
