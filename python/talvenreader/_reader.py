# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
"""Reader: one open reader, its calls, and the lock for sequences of them."""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from contextlib import contextmanager
from types import TracebackType
from typing import Iterator, NamedTuple, Optional, Type, Union

from ._errors import SW_NO_READER, SW_SUCCESS, NoReaderError, TalvenError, raise_for_library_code
from ._native import Library, load_library

# The length fields of the C calls are one byte (of cmdLen only the low 8 bits
# count): 255 is the most a buffer or an APDU can be.
MAX_BUFFER = 255
MAX_APDU = 255

Name = Union[str, bytes]
BytesLike = Union[bytes, bytearray, memoryview]


def encode_name(name: Name, system: str = sys.platform) -> bytes:
    """A reader name as the C library takes it: the bytes as given, or a str
    in the system's encoding (file names' on POSIX, the ANSI code page on
    Windows)."""
    if isinstance(name, str):
        encoded = name.encode("mbcs") if system == "win32" else os.fsencode(name)
    else:
        encoded = bytes(name)
    if b"\0" in encoded:
        raise ValueError("a reader name cannot hold a NUL character")
    return encoded


class Response(NamedTuple):
    """The answer to an APDU: its data and the status word SW1 SW2."""

    data: bytes
    sw: int

    @property
    def sw1(self) -> int:
        return self.sw >> 8

    @property
    def sw2(self) -> int:
        return self.sw & 0xFF

    @property
    def ok(self) -> bool:
        """The card answered 90 00."""
        return self.sw == SW_SUCCESS


class Reader:
    """An open reader (CT_open), closed by close() or at the end of a with
    block. Every call takes the reader's lock, session()."""

    def __init__(self, name: Name, library: Optional[Library] = None) -> None:
        self.name = name
        self._library = library if library is not None else load_library()
        self._lock = threading.RLock()
        self._handle: Optional[int] = None
        handle = self._library.CT_open(encode_name(name))
        if handle == 0:
            raise NoReaderError(f"CT_open: cannot open the reader {name!r}")
        self._handle = handle

    @property
    def handle(self) -> Optional[int]:
        """The library's handle of the reader; None once closed."""
        return self._handle

    @property
    def closed(self) -> bool:
        return self._handle is None

    @contextmanager
    def session(self) -> Iterator["Reader"]:
        """Holds the reader for a sequence of calls (SELECT, then READ BINARY):
        no other thread's call on this Reader comes between. Reentrant."""
        with self._lock:
            yield self

    def _open_handle(self, call: str) -> int:
        # A closed handle's number may already belong to another reader: never
        # pass it on.
        if self._handle is None:
            raise NoReaderError(f"{call}: the reader is closed", SW_NO_READER)
        return self._handle

    def reset_terminal(self) -> None:
        """Resets the reader itself (CT_reset)."""
        with self._lock:
            sw = self._library.CT_reset(self._open_handle("CT_reset"))
        _check_reset("CT_reset", sw)

    def reset_card(self) -> bytes:
        """Resets the card (ICC_reset) and returns its ATR."""
        atr = (ctypes.c_uint8 * MAX_BUFFER)()
        length = ctypes.c_uint8(MAX_BUFFER)
        with self._lock:
            sw = self._library.ICC_reset(self._open_handle("ICC_reset"), ctypes.byref(length), atr)
        _check_reset("ICC_reset", sw)
        return bytes(atr[:length.value])

    def transmit(self, apdu: BytesLike) -> Response:
        """Sends one command APDU (ICC_tsi_api) and returns the card's answer,
        whatever its status word; a bare 61 xx has been followed by GET
        RESPONSE already."""
        command = bytes(apdu)
        if not 0 < len(command) <= MAX_APDU:
            raise ValueError(f"an APDU has 1 to {MAX_APDU} bytes, not {len(command)}")
        buffer = (ctypes.c_uint8 * MAX_BUFFER)()
        length = ctypes.c_uint8(MAX_BUFFER)
        command_buffer = (ctypes.c_uint8 * len(command)).from_buffer_copy(command)
        with self._lock:
            sw = self._library.ICC_tsi_api(self._open_handle("ICC_tsi_api"), len(command),
                                           command_buffer, ctypes.byref(length), buffer)
        raise_for_library_code("ICC_tsi_api", sw, file_card_codes=False)
        return Response(bytes(buffer[:length.value]), sw)

    def close(self) -> None:
        """Closes the reader (CT_close); closing a closed reader does nothing.
        Waits for a session of another thread to end."""
        with self._lock:
            if self._handle is None:
                return
            if self._library.CT_close(self._handle) != 0:
                raise TalvenError("CT_close: the device refused to close; the reader stays open")
            self._handle = None

    def __enter__(self) -> "Reader":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.close()

    def __del__(self) -> None:
        # A reader left open holds its device: a second CT_open of it fails.
        try:
            if getattr(self, "_handle", None) is not None:
                self.close()
        except Exception:
            pass

    def __repr__(self) -> str:
        state = "closed" if self._handle is None else f"handle {self._handle}"
        return f"<talvenreader.Reader {self.name!r} {state}>"


def _check_reset(call: str, sw: int) -> None:
    raise_for_library_code(call, sw, file_card_codes=True)
    if sw != SW_SUCCESS:
        raise TalvenError(f"{call}: the reader answered {sw:04X}", sw)
