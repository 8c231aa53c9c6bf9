# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
"""A Reader on a file-backed card (FILECARD<n> reads CardImage<n> in the
current directory), reader_status, and DES."""

from __future__ import annotations

import gc
import os
import tempfile
import unittest
from typing import Optional

import talvenreader
from support import card_image

FILE_ATR = bytes.fromhex("3B 02 14 50")


class FileCardTest(unittest.TestCase):

    def setUp(self) -> None:
        directory = tempfile.TemporaryDirectory(prefix="talven-python-")
        self.addCleanup(directory.cleanup)
        self.addCleanup(os.chdir, os.getcwd())
        os.chdir(directory.name)

    def write(self, name: str, contents: bytes) -> None:
        with open(name, "wb") as f:
            f.write(contents)

    def place(self, name: str, contents: Optional[bytes]) -> None:
        if contents is not None:
            self.write(name, contents)
        elif os.path.exists(name):
            os.remove(name)

    def test_reset_card(self) -> None:
        longest = bytes(range(0x3B, 0x3B + 100))
        good = card_image(FILE_ATR)
        cases = [
            # (what, image at open, image at reset (None: removed), ATR or the
            # exception and its status word); the image is read afresh each reset
            ("an ATR", good, good, FILE_ATR),
            ("the longest ATR", card_image(longest), card_image(longest), longest),
            ("a new ATR since open", good, card_image(b"\x3B\x00"), b"\x3B\x00"),
            ("no image at open", None, good, (talvenreader.NoCardError, 0x6200)),
            ("the image removed", good, None, (talvenreader.CardImageError, 0x6180)),
            ("the image emptied", good, b"", (talvenreader.CardImageError, 0x6180)),
            ("an ATR too long", good, card_image(bytes(101)),
             (talvenreader.CardImageError, 0x6180)),
        ]
        for what, at_open, at_reset, expected in cases:
            with self.subTest(what):
                self.place("CardImage1", at_open)
                with talvenreader.Reader("FILECARD1") as reader:
                    self.place("CardImage1", at_reset)
                    reader.reset_terminal()
                    if isinstance(expected, bytes):
                        self.assertEqual(reader.reset_card(), expected)
                        continue
                    exception, sw = expected
                    with self.assertRaises(exception) as caught:
                        reader.reset_card()
                    self.assertEqual(caught.exception.status_word, sw)

    def test_a_file_card_answers_no_apdu(self) -> None:
        self.write("CardImage1", card_image(FILE_ATR))
        with talvenreader.Reader("FILECARD1") as reader:
            with self.assertRaises(talvenreader.NoAnswerError) as caught:
                reader.transmit(bytes.fromhex("00 84 00 00 08"))
            self.assertEqual(caught.exception.status_word, 0xFFFF)

    def test_names_that_open_no_reader(self) -> None:
        self.write("CardImage4", card_image(FILE_ATR)[:-1])  # checked at open
        for name in ("", "FILECARD1/x", "FILECARD-100", "FILECARD4", b"/dev/no-such-port"):
            with self.subTest(name=name), self.assertRaises(talvenreader.NoReaderError):
                talvenreader.Reader(name)
        with self.assertRaises(ValueError):
            talvenreader.Reader("FILECARD1\0ignored")

    def test_a_closed_reader_never_reaches_the_reader_that_got_its_handle(self) -> None:
        # The same FILECARD name gets the same handle each time it opens.
        self.write("CardImage7", card_image(FILE_ATR))
        first = talvenreader.Reader("FILECARD7")
        handle = first.handle
        first.close()
        with talvenreader.Reader("FILECARD7") as second:
            self.assertEqual(second.handle, handle)
            with self.assertRaises(talvenreader.NoReaderError):
                first.reset_card()
            self.assertEqual(second.reset_card(), FILE_ATR)

    def test_the_with_block_closes_the_reader(self) -> None:
        library = talvenreader.load_library()
        with self.assertRaises(RuntimeError):
            with talvenreader.Reader("FILECARD8") as reader:
                handle = reader.handle
                raise RuntimeError("leaves the block")
        self.assertTrue(reader.closed)
        self.assertEqual(library.CT_close(handle), -1)  # the library knows it no more

    def test_a_reader_collected_while_open_is_closed(self) -> None:
        library = talvenreader.load_library()
        reader = talvenreader.Reader("FILECARD9")
        handle = reader.handle
        del reader
        gc.collect()
        self.assertEqual(library.CT_close(handle), -1)  # closed already

    def test_reader_status(self) -> None:
        self.write("CardImage1", card_image(FILE_ATR))
        cases = [
            ("FILECARD1", talvenreader.ReaderStatus.PRESENT),
            ("FILECARD2", talvenreader.ReaderStatus.ABSENT),
            ("FILECARD1/x", talvenreader.ReaderStatus.ABSENT),
            ("/dev/ttyS0", talvenreader.ReaderStatus.UNDETERMINED),
        ]
        for name, status in cases:
            with self.subTest(name):
                self.assertIs(talvenreader.reader_status(name), status)
        with self.assertRaises(talvenreader.NoReaderError):
            talvenreader.reader_status("")


class DesTest(unittest.TestCase):

    def test_blocks(self) -> None:
        cases = [
            # (key, plain, cipher): the classic example, and a key whose
            # parity bits differ from its own (they are ignored)
            ("133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"),
            ("123457799ABCDFF0", "0123456789ABCDEF", "85E813540F0AB405"),
            ("0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"),
        ]
        for key, plain, cipher in cases:
            with self.subTest(key=key):
                k, p, c = (bytes.fromhex(x) for x in (key, plain, cipher))
                self.assertEqual(talvenreader.des_encrypt(k, p), c)
                self.assertEqual(talvenreader.des_decrypt(k, c), p)

    def test_wrong_lengths(self) -> None:
        for key, block in ((bytes(7), bytes(8)), (bytes(8), bytes(9)), (b"", b"")):
            for call in (talvenreader.des_encrypt, talvenreader.des_decrypt):
                with self.subTest(call=call.__name__, key=len(key), block=len(block)):
                    with self.assertRaises(ValueError):
                        call(key, block)


if __name__ == "__main__":
    unittest.main()
