#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
"""Writes the seed corpus of every fuzz target to fuzz/corpus/<target>/.

Each seed is one plain case of the input layout that the target's source
describes; the fuzzer works outward from them. Run it again after changing a
layout (it replaces the seeds, not what a longer fuzz run found elsewhere).
"""
import pathlib
import shutil
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def u8(v):
    return bytes([v & 0xFF])


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def transmit_call(kind=0, command=b"", capacity=255, channel=0x00, length=None, nulls=0):
    """A TransmitCall: kind 0 Transmit, 1 ResetCard, 2 ResetTerminal."""
    shape = kind | nulls
    out = b""
    if length is not None and length > 0xFF:
        shape |= 0x08
        out = u8(shape) + u8(length) + u32(length >> 8)
    else:
        out = u8(shape) + u8(len(command) if length is None else length)
    return out + command + u8(capacity) + u8(channel)


CHALLENGE = bytes([0x00, 0x84, 0x00, 0x00, 0x08])


def transmit_seeds():
    def answers(*frames):
        out = u8(len(frames))
        for frame in frames:
            out += b"\x80" if frame is None else u8(0) + u16(len(frame)) + frame
        return out

    def ops(*calls):
        return u8(len(calls) - 1) + b"".join(u8(fail) + call for fail, call in calls)

    return {
        "data_and_status": answers(bytes([4, 0x41, 0x42, 0x90, 0x00]))
        + ops((0, transmit_call(0, CHALLENGE, 16))),
        "get_response_chain": answers(bytes([2, 0x61, 0x10]), bytes([0x12]) + bytes(range(16)) + b"\x90\x00")
        + ops((0, transmit_call(0, CHALLENGE, 32))),
        "bare_61_answers": answers(*[bytes([2, 0x61, 0x02])] * 34)
        + ops((0, transmit_call(0, CHALLENGE, 8))),
        "reset_card_atr": answers(bytes([6, 0x3B, 0x02, 0x14, 0x50, 0x90, 0x00]))
        + ops((0, transmit_call(1, b"", 64))),
        "reset_terminal_then_failed_read": answers(bytes([2, 0x90, 0x00]), None)
        + ops((0, transmit_call(2)), (0, transmit_call(0, CHALLENGE, 8))),
        "pause_head_on_terminal_channel": answers(bytes([2, 0x90, 0x00]))
        + ops((0, transmit_call(0, bytes([0x84, 0x5E, 0x01, 0x82, 0x10]) + bytes(16), 4, 0x80))),
        # 300 bytes whose first 44 (300's low 8 bits) are an ECHO: none may go out.
        "length_300_sends_nothing": answers(bytes([2, 0x90, 0x00]))
        + ops((0, transmit_call(0, bytes([0x80, 0xEE, 0x00, 0x00, 39]) + bytes(295), 10, length=300)),
              (0, transmit_call(0, CHALLENGE, 10))),
        "answer_beyond_capacity_and_failed_write": answers(bytes([12]) + bytes(10) + b"\x90\x00")
        + ops((0, transmit_call(0, CHALLENGE, 4)), (1, transmit_call(0, CHALLENGE, 4))),
    }


def serial_seeds():
    def header(start=1000, read_limit=0, wait_limit=0, poll_cost=0):
        return u32(start) + u8(read_limit) + u8(wait_limit) + u8(poll_cost)

    def batches(*items):
        out = u8(len(items))
        for gap, flags, data in items:
            out += u16(gap) + u8(flags) + u8(len(data)) + data
        return out

    no_failures = bytes(4)

    def direct(command=CHALLENGE, capacity=512, channel=2):
        return u8(1) + u16(len(command)) + command + u16(capacity) + u32(77) + u8(channel)

    def transmit(call):
        return u8(0) + call

    def ops(*items):
        return u8(len(items) - 1) + b"".join(items)

    flood = bytes([0xFF]) + bytes(range(255)) + bytes(range(44))
    return {
        "answer_after_5_ms": header() + batches((5, 0, bytes([2, 0x90, 0x00]))) + no_failures
        + ops(transmit(transmit_call(2))),
        "frame_in_two_batches": header() + batches((500, 0, bytes([4, 0x11])), (100, 0, bytes([0x22, 0x90, 0x00])))
        + no_failures + ops(direct()),
        "silent_reader": header() + batches() + no_failures + ops(direct()),
        "flood_of_300_bytes": header() + batches((0, 0, flood[:200]), (0, 0, flood[200:])) + no_failures
        + ops(direct(), direct()),
        "line_error_then_answer": header() + batches((3, 1, b""), (10, 0, bytes([2, 0x90, 0x00])))
        + no_failures + ops(direct(), direct()),
        "hang_up": header() + batches((3, 0x0F, bytes([4, 0x11]))) + no_failures + ops(direct()),
        "tick_wraps_short_reads": header(0xFFFFFF00, 1, 3, 1)
        + batches((300, 0, bytes([4, 0x41, 0x42, 0x90, 0x00]))) + no_failures
        + ops(transmit(transmit_call(0, CHALLENGE, 8))),
        "failing_read_and_wait": header() + batches((5, 0, bytes([2, 0x90, 0x00])))
        + bytes([0, 0x81, 0, 0x80]) + ops(direct(), direct()),
    }


def hid_seeds():
    def lengths(i, o):
        return u16(i) + u16(o)

    def ops(*items):
        return u8(len(items) - 1) + b"".join(items)

    def frame(data):
        return u8(1) + u8(len(data)) + data

    def report(data, whole=False):
        return u8(0) + (u8(1) if whole else u8(0) + u16(len(data))) + data

    def write(data):
        return u8(2) + u16(len(data)) + data

    def read(capacity=64):
        return u8(3) + u16(capacity) + u32(777)

    def fail(write_call, status=0, after=0):
        return u8(4) + u8(1 if write_call else 0) + u8(status) + u8(after)

    def transmit(call):
        return u8(5) + call

    long_frame = bytes([0xFF]) + bytes(range(255))
    return {
        "status_word_in_one_report": lengths(8, 8) + ops(frame(bytes([2, 0x90, 0x00])), read()),
        "longest_frame_in_37_reports": lengths(8, 8) + ops(frame(long_frame), read(300)),
        "write_a_long_frame": lengths(8, 8) + ops(write(bytes(range(40)))),
        "transmit_on_65_byte_reports": lengths(65, 65)
        + ops(frame(bytes([4, 0x41, 0x42, 0x90, 0x00])), transmit(transmit_call(0, CHALLENGE, 16))),
        "short_and_long_reports": lengths(8, 8)
        + ops(report(bytes([0, 20, 1, 2])), report(bytes(30)), read(64)),
        "second_read_fails": lengths(8, 8) + ops(frame(bytes([20]) + bytes(20)), fail(False, 1, 1), read(64)),
        "write_fails_after_one_report": lengths(8, 4) + ops(fail(True, 0, 1), write(bytes(20))),
        "no_payload": lengths(1, 1) + ops(write(bytes(3)), read(8)),
    }


def hid_descriptor_seeds():
    vendor = bytes([0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
                    0x75, 0x08, 0x95, 0x07, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0])
    keyboard = bytes([0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,
                      0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01,
                      0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01,
                      0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
                      0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65,
                      0x81, 0x00, 0xC0])
    numbered = bytes([0x85, 0x01, 0x75, 0x08, 0x95, 0x03, 0x81, 0x02,
                      0x85, 0x02, 0x75, 0x10, 0x95, 0x04, 0x91, 0x02])
    push_pop = bytes([0x75, 0x08, 0xA4, 0x95, 0x40, 0x81, 0x02, 0xB4, 0x95, 0x02, 0x91, 0x02])
    long_item = bytes([0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02])
    huge = bytes([0x77, 0xFF, 0xFF, 0x00, 0x00, 0x97, 0xFF, 0xFF, 0x00, 0x00, 0x81, 0x02])
    return {"vendor_8_byte_reports": vendor, "boot_keyboard": keyboard,
            "numbered_reports": numbered, "push_and_pop": push_pop,
            "long_item": long_item, "too_long_a_report": huge}


def card_image_seeds():
    atr = bytes([0x3B, 0x02, 0x14, 0x50])

    def image_entry(head):
        return u8(0) + u8(len(head)) + head

    def sized_entry(size, head):
        return u8(1) + u16(size) + u8(len(head)) + head

    none_entry = u8(2)
    directory_entry = u8(3)
    valid = image_entry(u16(4)[::-1] + atr)  # big-endian length 4

    def ops(*items):
        return u8(len(items) - 1) + b"".join(items)

    OPEN, STATUS, CLOSE, TERMINAL, REMOVE = u8(0), u8(2), u8(5), u8(6), u8(7)

    def reset(capacity=64, shape=1):
        return u8(1) + u8(shape) + u8(capacity)

    def rewrite(entry):
        return u8(3) + entry

    def fail(call, after=0):
        return u8(4) + u8(call | after << 2)

    return {
        "valid_image": u8(0) + valid + ops(OPEN, reset(), STATUS, TERMINAL, CLOSE),
        "no_image": u8(0) + none_entry + ops(OPEN, reset(), STATUS, CLOSE),
        "directory": u8(0) + directory_entry + ops(OPEN, STATUS),
        "other_size": u8(0) + sized_entry(10655, bytes([0, 4]) + atr) + ops(OPEN, STATUS),
        "atr_too_long_for_the_buffer": u8(0) + valid + ops(OPEN, reset(3), CLOSE),
        "rewritten_and_removed": u8(2) + valid
        + ops(OPEN, rewrite(sized_entry(3, bytes([0, 9, 1]))), reset(), REMOVE, reset(), CLOSE),
        "failing_read": u8(0) + valid + ops(OPEN, fail(2, 1), reset(), CLOSE),
        "handle_zero": u8(1) + valid + ops(OPEN, reset(), CLOSE),
    }


def reader_names_seeds():
    def name(flags, text):
        return u8(flags) + text.encode("latin-1")

    return {
        "filecard_valid_image": name(0x04, "FILECARD7"),
        "filecard_no_image": name(0x00, "FILECARD-5"),
        "filecard_directory": name(0x0C, "FILECARD 12ab"),
        "filecard_other_size": name(0x08, "FILECARD05"),
        "filecard_bare_prefix": name(0x04, "FILECARD"),
        "filecard_separator": name(0x04, "FILECARD../7"),
        "filecard_long_suffix": name(0x04, "FILECARD" + "9" * 503),
        "hid_models": name(0x01, "TR750P"),
        "hid_unusable": name(0x03, "LINKSAFE"),
        "hid_absent": name(0x00, "RX200x"),
        "serial_port": name(0x00, "/dev/ttyUSB0"),
        "serial_short": name(0x00, "Q"),
    }


def device_name_seeds():
    return {
        "serial_port": b"talven:/dev/ttyUSB0",
        "hid_model": b"talven:LINKSAFE",
        "file_card_here": b"talven:FILECARD1",
        "file_card_in_a_directory": b"talven:FILECARD7@/var/lib/talven/cards",
        "at_in_the_directory": b"talven:FILECARD7@/srv/a@b",
        "quoted_with_a_space": b'"talven:FILECARD2@/srv/card images"',
        "empty_directory": b"talven:FILECARD3@",
        "no_scheme": b"/dev/ttyS0",
    }


def atr_seeds():
    def typed(text):
        return u8(0) + text.encode("latin-1")

    def raw(data):
        return u8(1) + data

    return {
        "direct_t0": typed("3B 02 14 50"),
        "t1_with_tck": typed("3B8A800154616C76656E436172641B"),
        "colons_and_tabs": typed("3B:8A:80:01\t54 61 6C 76 65 6E 43 61 72 64 1B"),
        "inverse_with_td": typed("3F FF 95 00 FF 91 81 71 FE 47 00 44 4E 41 53 50 31 31 30"),
        "odd_digits": typed("3B 0"),
        "raw_t15_global": raw(bytes([0x3B, 0xF0, 0x11, 0x00, 0xFF, 0x00])
                              + bytes([0x3B, 0x80, 0x80, 0x1F, 0xC7, 0x59])),
        "raw_too_long": raw(bytes([0x3B, 0x0F]) + bytes(40)),
        "raw_cut_in_td": raw(bytes([0x3B, 0x80])),
    }


def script_seeds():
    return {
        "select_and_challenge": b"# select, then 8 bytes of challenge\n"
        b"00 A4 04 00 07 A0 00 00 07 77 54 52   = 9000\n00 84 00 00 08 = 90 00\n",
        "wildcards_and_colons": b"00:A4:04:00 = 61xx\r\n\n\t00 C0 00 00 10 =6XXX # rest\n",
        "longest_apdu": b"80 EE 00 00 FB " + b"AA " * 251 + b"\n",
        "too_long_and_too_short": b"00 84 00\n" + b"00 " * 256 + b"\n",
        "bad_status_word": b"00 84 00 00 08 = 90G0\n00 84 00 00 08 = 900\n",
        "comments_only": b"# nothing\n\n   \n",
    }


def trace_line_seeds():
    def time_ns(value):
        return struct.pack("<q", value)

    def name(text):
        return u8(0) + text + b"\0"

    def hex_bytes(data):
        return u8(1) + u8((len(data) + 2) // 3) + data.ljust(((len(data) + 2) // 3) * 3, b"\0")

    def number(value):
        return u8(2) + struct.pack("<q", value)

    def text(t):
        return u8(3) + u8(len(t)) + t

    now = 1_797_000_000_000_000_000
    return {
        "open_line": time_ns(now) + text(b"reader ") + number(3) + text(b" +12 ms opened ")
        + name(b"/dev/ttyUSB0"),
        "name_with_controls": time_ns(now) + name(b'a"b\\c\n\r\x1b[2J\x7f\xff'),
        "long_name": time_ns(now) + name(b"FILECARD" + b"9" * 400),
        "frame": time_ns(now) + text(b"received") + hex_bytes(bytes([0x0A]) + bytes(range(10)) + b"\x90\x00"),
        "bytes_that_do_not_fit": time_ns(now) + hex_bytes(bytes(range(256)) * 3)
        + hex_bytes(bytes(600)),
        "before_1970": time_ns(-1_000_000_000_123_456_789) + number(-(2**63)),
    }


def main():
    targets = {
        "transmit_fuzz": transmit_seeds(),
        "serial_exchange_fuzz": serial_seeds(),
        "hid_reports_fuzz": hid_seeds(),
        "hid_descriptor_fuzz": hid_descriptor_seeds(),
        "card_image_fuzz": card_image_seeds(),
        "reader_names_fuzz": reader_names_seeds(),
        "device_name_fuzz": device_name_seeds(),
        "atr_fuzz": atr_seeds(),
        "script_fuzz": script_seeds(),
        "trace_line_fuzz": trace_line_seeds(),
    }
    for target, seeds in targets.items():
        directory = CORPUS / target
        shutil.rmtree(directory, ignore_errors=True)
        directory.mkdir(parents=True)
        for seed, data in seeds.items():
            (directory / seed).write_bytes(data)


if __name__ == "__main__":
    main()
