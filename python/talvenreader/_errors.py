# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
"""The library's own result codes as exceptions."""

from __future__ import annotations

from typing import Optional

SW_SUCCESS = 0x9000
SW_NO_READER = 0x6201
SW_NO_ANSWER = 0xFFFF
SW_NO_CARD = 0x6200
SW_CARD_IMAGE_ERROR = 0x6180


class TalvenError(Exception):
    """A call into the library failed. ``status_word`` is the code it returned
    (``None`` where the call returns no status word: CT_open, CT_close,
    GetReaderStatus)."""

    def __init__(self, message: str, status_word: Optional[int] = None) -> None:
        super().__init__(message)
        self.status_word = status_word


class NoReaderError(TalvenError):
    """No open reader: the name opened none, or the reader is closed."""


class NoAnswerError(TalvenError):
    """No usable answer from the reader (0xFFFF)."""


class NoCardError(TalvenError):
    """File-backed card: no card image (0x6200)."""


class CardImageError(TalvenError):
    """File-backed card: the image is unreadable or its ATR does not fit (0x6180)."""


class LibraryNotFoundError(OSError):
    """The C library could not be loaded from any place the module looks."""


def raise_for_library_code(call: str, status_word: int, *, file_card_codes: bool) -> None:
    """Raises the exception of a code that the library, not the card, chose.

    0x6200 and 0x6180 are the library's only where a file-backed card can
    return them (the two reset calls); an APDU's answer with them is the
    card's."""
    if status_word == SW_NO_READER:
        raise NoReaderError(f"{call}: no open reader has this handle", status_word)
    if status_word == SW_NO_ANSWER:
        raise NoAnswerError(f"{call}: no usable answer", status_word)
    if file_card_codes and status_word == SW_NO_CARD:
        raise NoCardError(f"{call}: no card image", status_word)
    if file_card_codes and status_word == SW_CARD_IMAGE_ERROR:
        raise CardImageError(f"{call}: card image unreadable or its ATR does not fit", status_word)
