# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
"""A Reader on talven-sim's simulated serial reader: the ATR and APDUs as
bytes, card answers as values, the library's failures as exceptions, and
the session lock under four threads."""

from __future__ import annotations

import os
import tempfile
import threading
import time
import unittest
from typing import List

import talvenreader
from support import (APPLICATION_ID, SIM_ATR, SIM_FILES, Simulator, card_image, read_binary,
                     select_file)


class SimulatedReaderTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls) -> None:
        cls.sim = Simulator()

    @classmethod
    def tearDownClass(cls) -> None:
        cls.sim.stop()

    def setUp(self) -> None:
        self.reader = talvenreader.Reader(self.sim.port)
        self.addCleanup(self.reader.close)

    def test_reset_card_gives_the_atr(self) -> None:
        self.reader.reset_terminal()
        self.assertEqual(self.reader.reset_card(), SIM_ATR)

    def test_answers(self) -> None:
        fci = bytes([0x6F, 0x0E, 0x84, 0x07]) + APPLICATION_ID + bytes.fromhex("A5 03 88 01 01")
        cases = [
            # (what, APDU, data, status word)
            ("SELECT by AID: 61 xx answered by GET RESPONSE",
             bytes.fromhex("00 A4 04 00 07") + APPLICATION_ID, fci, 0x9000),
            ("an unknown AID: the card's error as a value",
             bytes.fromhex("00 A4 04 00 07 A0 00 00 00 00 00 00"), b"", 0x6A82),
            ("READ BINARY with no file selected", read_binary(0, 16), b"", 0x6986),
            ("SELECT a file", select_file(0x2F01), b"", 0x9000),
            ("READ BINARY of it", read_binary(0, 16), SIM_FILES[0x2F01], 0x9000),
            ("an unknown instruction", bytes.fromhex("00 12 00 00"), b"", 0x6D00),
        ]
        self.reader.reset_card()
        for what, apdu, data, sw in cases:
            with self.subTest(what):
                answer = self.reader.transmit(apdu)
                self.assertEqual((answer.data, answer.sw), (data, sw))
                self.assertEqual((answer.sw1, answer.sw2, answer.ok),
                                 (sw >> 8, sw & 0xFF, sw == 0x9000))

    def test_a_full_buffer(self) -> None:
        self.reader.reset_card()
        self.assertTrue(self.reader.transmit(select_file(0x2F00)).ok)
        answer = self.reader.transmit(read_binary(0, 253))
        self.assertEqual(answer, (SIM_FILES[0x2F00][:253], 0x9000))
        # The echo command answers its data: every byte value comes through.
        data = bytes(range(250))
        self.assertEqual(self.reader.transmit(bytes([0x80, 0xEE, 0, 0, len(data)]) + data).data,
                         data)

    def test_apdu_lengths_the_call_cannot_carry(self) -> None:
        for apdu in (b"", bytes(256)):
            with self.subTest(length=len(apdu)), self.assertRaises(ValueError):
                self.reader.transmit(apdu)

    def test_a_closed_reader_refuses_every_call(self) -> None:
        self.reader.close()
        self.reader.close()  # a second close does nothing
        calls = [("reset_card", lambda: self.reader.reset_card()),
                 ("reset_terminal", lambda: self.reader.reset_terminal()),
                 ("transmit", lambda: self.reader.transmit(read_binary(0, 1)))]
        for name, call in calls:
            with self.subTest(name), self.assertRaises(talvenreader.NoReaderError) as caught:
                call()
            self.assertEqual(caught.exception.status_word, 0x6201)
        self.assertIsNone(self.reader.handle)

    def test_the_device_is_held_while_open(self) -> None:
        with self.assertRaises(talvenreader.NoReaderError) as caught:
            talvenreader.Reader(self.sim.port)
        self.assertIsNone(caught.exception.status_word)
        self.reader.close()
        with talvenreader.Reader(self.sim.port) as again:
            self.assertEqual(again.reset_card(), SIM_ATR)
        self.assertTrue(again.closed)

    def test_four_threads_each_with_a_session(self) -> None:
        # SELECT a file, READ BINARY, back to the MF: a command of another
        # thread between the first two reads the wrong file or gets 69 86.
        self.reader.reset_card()
        rounds = 20
        wrong: List[str] = []

        def work(index: int) -> None:
            file_id = 0x2F00 if index % 2 == 0 else 0x2F01
            for _ in range(rounds):
                with self.reader.session():
                    selected = self.reader.transmit(select_file(file_id))
                    answer = self.reader.transmit(read_binary(0, 16))
                    back = self.reader.transmit(select_file(0x3F00))
                if (selected.sw, answer, back.sw) != (0x9000, (SIM_FILES[file_id][:16], 0x9000),
                                                      0x9000):
                    wrong.append(f"thread {index}: {selected.sw:04X} {answer.data.hex()} "
                                 f"{answer.sw:04X} {back.sw:04X}")

        threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(wrong, [])

    def test_close_waits_for_a_session(self) -> None:
        inside = threading.Event()
        closed = threading.Event()
        self.reader.reset_card()

        def close() -> None:
            inside.wait()
            self.reader.close()
            closed.set()

        closer = threading.Thread(target=close)
        closer.start()
        with self.reader.session():
            inside.set()
            self.assertFalse(closed.wait(0.2))
            self.assertTrue(self.reader.transmit(select_file(0x2F01)).ok)
        closer.join()
        self.assertTrue(self.reader.closed)


class TwoReadersTest(unittest.TestCase):

    def test_a_slow_reader_holds_no_other(self) -> None:
        # One thread waits on a reader that answers after 600 ms; calls on a
        # file-backed card meanwhile end while it still waits.
        slow_sim = Simulator("--delay", "600")
        self.addCleanup(slow_sim.stop)
        directory = tempfile.TemporaryDirectory(prefix="talven-python-")
        self.addCleanup(directory.cleanup)
        with open(os.path.join(directory.name, "CardImage1"), "wb") as f:
            f.write(card_image(b"\x3B\x00"))
        self.addCleanup(os.chdir, os.getcwd())
        os.chdir(directory.name)
        with talvenreader.Reader(slow_sim.port) as slow, \
                talvenreader.Reader("FILECARD1") as quick:
            started = threading.Event()
            answers: List[bytes] = []

            def wait_for_slow() -> None:
                started.set()
                answers.append(slow.reset_card())

            waiting = threading.Thread(target=wait_for_slow)
            waiting.start()
            started.wait()
            time.sleep(0.1)  # into its call, which waits 600 ms for the answer
            for _ in range(3):
                self.assertEqual(quick.reset_card(), b"\x3B\x00")
            self.assertTrue(waiting.is_alive())
            waiting.join()
            self.assertEqual(answers, [SIM_ATR])


class FailingReaderTest(unittest.TestCase):
    """What the library reports of a reader without a card, and of one that
    stops answering, as exceptions carrying the status word."""

    def test_failures(self) -> None:
        cases = [
            # (talven-sim options, call, exception, status word)
            (["--no-card"], "reset_card", talvenreader.TalvenError, 0x6400),
            (["--mute-after", "0"], "reset_card", talvenreader.NoAnswerError, 0xFFFF),
            (["--mute-after", "0"], "reset_terminal", talvenreader.NoAnswerError, 0xFFFF),
            (["--mute-after", "1"], "transmit", talvenreader.NoAnswerError, 0xFFFF),
        ]
        for options, call, exception, sw in cases:
            with self.subTest(options=options, call=call):
                sim = Simulator(*options)
                self.addCleanup(sim.stop)
                with talvenreader.Reader(sim.port) as reader:
                    if call == "transmit":
                        reader.reset_card()
                        act = lambda: reader.transmit(select_file(0x2F01))
                    else:
                        act = getattr(reader, call)
                    with self.assertRaises(exception) as caught:
                        act()
                self.assertIs(type(caught.exception), exception)
                self.assertEqual(caught.exception.status_word, sw)


if __name__ == "__main__":
    unittest.main()
