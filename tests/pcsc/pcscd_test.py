#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
"""The PC/SC driver under a real pcscd: a private pcscd that loads
libifd-talven.so for talven-sim readers and a file card, reached through
pyscard, opensc-tool and pcsc_scan.

  pcscd_test.py DRIVER TALVEN_SIM LIBTALVENREADER

TALVEN_LINE_SERVER, when set, names talven_pty_line_server (tests/serial):
a reader whose answers the test line script shapes (late, and so on) is
added; without it the cases that need one are skipped. The private pcscd is
pcscd_fixture.py's. Exit 77: a tool is missing (the reason is printed).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from pcscd_fixture import (AID, Card, Context, FILE_ATR, LineServer, PCSCD, Pcscd,
                           SCARD_ATTR_CHANNEL_ID, SCARD_ATTR_ICC_INTERFACE_STATUS,
                           SCARD_ATTR_ICC_PRESENCE, SCARD_ATTR_MAXINPUT, SCARD_CTL_CODE,
                           SCARD_LEAVE_CARD, SCARD_PROTOCOL_T0, SCARD_PROTOCOL_T1,
                           SCARD_RESET_CARD, SCARD_SHARE_DIRECT, SCARD_SHARE_SHARED,
                           SCARD_STATE_EMPTY, SCARD_STATE_PRESENT, SCARD_S_SUCCESS,
                           SCARD_UNPOWER_CARD, SCARD_W_REMOVED_CARD, SCardBeginTransaction,
                           SCardConnect, SCardDisconnect, SCardReconnect, SCardTransmit, SIM_ATR,
                           Simulator, Skipped, TransmitError, card_image, expect,
                           private_run_directory, skip)


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    private_run_directory()
    driver, sim_tool, library = (os.path.abspath(a) for a in sys.argv[1:4])
    for tool in (PCSCD, shutil.which("opensc-tool"), shutil.which("pcsc_scan")):
        if not tool or not os.access(tool, os.X_OK):
            skip("pcscd, opensc-tool (opensc) and pcsc_scan (pcsc-tools) are needed")

    work = tempfile.mkdtemp(prefix="talven-pcscd-")
    keep = os.environ.get("TALVEN_PCSC_KEEP")
    sims = {
        "A": Simulator(sim_tool, f"{work}/simA", f"{work}/simA.trace"),
        "B": Simulator(sim_tool, f"{work}/simB", f"{work}/simB.trace"),
        "Empty": Simulator(sim_tool, f"{work}/simEmpty", f"{work}/simEmpty.trace", "--no-card"),
        "Gone": Simulator(sim_tool, f"{work}/simGone", f"{work}/simGone.trace"),
    }
    # A card directory with a space in its name: its DEVICENAME stands in quotes.
    os.mkdir(f"{work}/my cards")
    with open(f"{work}/my cards/CardImage1", "wb") as f:
        f.write(card_image(FILE_ATR))
    config = f"{work}/reader.conf.d"
    os.mkdir(config)
    entries = [("Talven A", f"talven:{work}/simA"), ("Talven B", f"talven:{work}/simB"),
               ("Talven Empty", f"talven:{work}/simEmpty"),
               ("Talven Gone", f"talven:{work}/simGone"),
               ("Talven File", f'"talven:FILECARD1@{work}/my cards"')]
    line_tool = os.environ.get("TALVEN_LINE_SERVER")
    line = LineServer(line_tool) if line_tool else None
    if line:
        entries.append(("Talven Line", f"talven:{line.path}"))
    with open(f"{config}/talven", "w") as f:
        for name, device in entries:
            f.write(f'FRIENDLYNAME "{name}"\nDEVICENAME {device}\nLIBPATH {driver}\n\n')

    passed, failed = 0, 0
    pcscd = None
    try:
        for sim in sims.values():
            sim.start()
        pcscd = Pcscd(config, f"{work}/pcscd.comm", f"{work}/pcscd.log")
        context = Context()
        deadline = time.monotonic() + 10
        while len(context.readers()) < len(entries) and time.monotonic() < deadline:
            time.sleep(0.1)
        names = {r.rsplit(" ", 2)[0]: r for r in context.readers()}
        reader = lambda short: names.get(short, short)

        def case_reader_list():
            expect(sorted(names) == sorted(n for n, _ in entries), f"readers: {context.readers()}")

        def case_atr():
            card = Card(context, reader("Talven A"))
            expect(card.atr() == SIM_ATR, f"ATR {card.atr().hex()}")
            card.close()

        def case_get_challenge():
            card = Card(context, reader("Talven A"))
            data, sw = card.transmit(bytes.fromhex("00 84 00 00 08"))
            expect(sw == 0x9000 and len(data) == 8, f"{data.hex()} {sw:04X}")
            card.close()

        def case_select_61xx_followed_by_get_response():
            card = Card(context, reader("Talven A"))
            data, sw = card.transmit(bytes.fromhex("00 A4 04 00 07") + AID)
            expect(sw == 0x9000 and data[:1] == b"\x6F" and AID in data, f"{data.hex()} {sw:04X}")
            expect(sims["A"].frames()[-1].replace(" ", "").upper().endswith("00C0000010"),
                   "the last frame was not the library's GET RESPONSE")
            card.close()

        def case_6cxx_passed_through():
            card = Card(context, reader("Talven A"))
            expect(card.transmit(bytes.fromhex("00 A4 00 00 02 2F 00"))[1] == 0x9000, "select 2F00")
            data, sw = card.transmit(bytes.fromhex("00 B0 00 00 00"))
            expect(sw == 0x6CFD and data == b"", f"{data.hex()} {sw:04X}")
            card.close()

        def case_253_byte_read():
            card = Card(context, reader("Talven A"))
            card.transmit(bytes.fromhex("00 A4 00 00 02 2F 00"))
            data, sw = card.transmit(bytes.fromhex("00 B0 00 00 FD"))
            want = bytes(ord("A") + i % 26 for i in range(253))
            expect(sw == 0x9000 and data == want, f"{len(data)} bytes, {sw:04X}")
            card.close()

        def case_260_byte_apdu_refused_with_no_frame_sent():
            card = Card(context, reader("Talven A"))
            before = len(sims["A"].frames())
            try:
                answer = card.transmit(bytes.fromhex("80 EE 00 00 FF") + bytes(255))
                raise AssertionError(f"sent: {answer}")
            except TransmitError:
                pass
            data, sw = card.transmit(bytes.fromhex("80 EE 00 00 02 C0 DE"))
            expect((data, sw) == (b"\xC0\xDE", 0x9000), "the reader is still usable")
            frames = sims["A"].frames()[before:]
            expect(len(frames) == 1 and frames[0].replace(" ", "").upper() == "0200078"
                   "0EE000002C0DE", f"frames on the line: {frames}")
            card.close()

        def case_two_readers_from_two_threads():
            errors = []

            def run(short, tag):
                try:
                    card = Card(Context(), reader(short))
                    for i in range(40):
                        payload = bytes([tag, i]) * 8
                        got = card.transmit(bytes([0x80, 0xEE, 0, 0, len(payload)]) + payload)
                        if got != (payload, 0x9000):
                            errors.append(f"{short}: {got}")
                    card.close()
                except Exception as error:  # reported below
                    errors.append(f"{short}: {error}")

            threads = [threading.Thread(target=run, args=(s, t)) for s, t in (("Talven A", 0xA),
                                                                                ("Talven B", 0xB))]
            for t in threads:
                t.start()
            for t in threads:
                t.join(60)
            expect(not errors, "; ".join(errors))

        def case_idle_card_powered_down_takes_an_apdu_on_a_connection_that_leaves_it():
            # pcscd powers the card down (the driver only forgets its ATR); a
            # direct connection turned shared, leaving the card as it is, then
            # sends an APDU: the driver resets the card first, and the reader
            # never shows empty.
            Card(context, reader("Talven A")).close()  # SCARD_UNPOWER_CARD
            hresult, handle, _ = SCardConnect(context.handle, reader("Talven A"),
                                              SCARD_SHARE_DIRECT, 0)
            expect(hresult == SCARD_S_SUCCESS, f"SCardConnect(DIRECT): {hresult & 0xFFFFFFFF:#x}")
            try:
                before = len(sims["A"].frames())
                hresult, protocol = SCardReconnect(handle, SCARD_SHARE_SHARED,
                                                   SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                                                   SCARD_LEAVE_CARD)
                expect(hresult == SCARD_S_SUCCESS, f"SCardReconnect: {hresult & 0xFFFFFFFF:#x}")
                challenge = list(bytes.fromhex("00 84 00 00 08"))
                hresult, answer = SCardTransmit(handle, protocol, challenge)
                expect(hresult == SCARD_S_SUCCESS, f"SCardTransmit: {hresult & 0xFFFFFFFF:#x}")
                expect(len(answer) == 10 and answer[-2:] == [0x90, 0x00], f"answer {answer}")
                frames = [f.replace(" ", "").upper() for f in sims["A"].frames()[before:]]
                expect(frames[-2:] == ["0100022000", "0200050084000008"],
                       f"not reset before the APDU: {frames}")
                expect(context.state(reader("Talven A")) & SCARD_STATE_PRESENT, "shown absent")
            finally:
                # pcscd itself took no part in the power-up: it lets a new
                # connection power the card only once it has powered it down.
                SCardDisconnect(handle, SCARD_UNPOWER_CARD)
            card = Card(context, reader("Talven A"))
            expect(card.transmit(bytes.fromhex("00 84 00 00 04"))[1] == 0x9000, "reader unusable")
            card.close()

        def case_no_card_shown_absent():
            expect(context.wait_for(reader("Talven Empty"), SCARD_STATE_EMPTY, 5),
                   f"state {context.state(reader('Talven Empty')):#x}")
            expect(not context.state(reader("Talven Empty")) & SCARD_STATE_PRESENT, "present")

        def case_simulator_killed_and_restarted():
            sims["B"].stop()
            expect(context.wait_for(reader("Talven B"), SCARD_STATE_EMPTY, 8), "not shown absent")
            sims["B"].start()
            expect(context.wait_for(reader("Talven B"), SCARD_STATE_PRESENT, 8), "not back")
            card = Card(context, reader("Talven B"))
            expect(card.transmit(bytes.fromhex("00 84 00 00 04"))[1] == 0x9000, "no answer")
            card.close()

        def reconnect(card, short):
            """After a failure: a new connection once the card shows again."""
            try:
                card.close()
            except Exception:
                pass
            deadline = time.monotonic() + 10
            while True:
                context.wait_for(reader(short), SCARD_STATE_PRESENT, 1)
                try:
                    return Card(context, reader(short))
                except RuntimeError:
                    if time.monotonic() > deadline:
                        raise
                    time.sleep(0.2)

        def case_late_answers_never_pass_for_another_commands():
            # Answers 1.3 s, 2.0 s and 2.6 s late, each followed by echoes every
            # 0.3 s, reconnecting after each failure: an echo may fail, never
            # carry another command's answer. (The reconnect powers the card
            # down, and pcscd's presence checks then reset it at times of
            # their own: the three delays meet them at different points of
            # the late answer's way.)
            if not line:
                raise Skipped("TALVEN_LINE_SERVER is not set")
            card = reconnect(None, "Talven Line")
            # Every answer 10 ms after its command, as from a real reader: a
            # late answer and the next one then come apart, not in one batch.
            expect(card.transmit(bytes.fromhex("D0 07 00 0A")) == (b"", 0x9000), "D0 07")
            stale = bytes.fromhex("04 AA BB 90 00")
            answered = 0
            for delay_ms in (1300, 2000, 2600):
                try:
                    got = card.transmit(bytes.fromhex("D0 03") + delay_ms.to_bytes(2, "big") +
                                        b"\x05" + stale)
                    raise AssertionError(f"an answer {delay_ms} ms late was taken: {got}")
                except TransmitError:
                    pass
                card = reconnect(card, "Talven Line")
                for i in range(1, 5):
                    time.sleep(0.3)
                    payload = bytes([i, delay_ms >> 8, delay_ms & 0xFF])
                    try:
                        got = card.transmit(bytes([0x80, 0xEE, 0, 0, len(payload)]) + payload)
                    except TransmitError:
                        card = reconnect(card, "Talven Line")
                        continue
                    expect(got == (payload, 0x9000),
                           f"echo {i} after {delay_ms} ms answered {got}")
                    answered += 1
            expect(answered >= 6, f"only {answered} of 12 echoes answered")
            card.close()

        def case_reset_right_after_an_apdu_without_answer():
            # An answer 1.3 s late fails the APDU, and the card stays present
            # and powered: a reconnect that resets the card at once waits for
            # the line to come back in step and succeeds; the next APDU gets
            # its own answer.
            if not line:
                raise Skipped("TALVEN_LINE_SERVER is not set")
            card = reconnect(None, "Talven Line")
            stale = bytes.fromhex("04 AA BB 90 00")
            try:
                got = card.transmit(bytes.fromhex("D0 03 05 14 05") + stale)
                raise AssertionError(f"an answer 1.3 s late was taken: {got}")
            except TransmitError:
                pass
            expect(context.state(reader("Talven Line")) & SCARD_STATE_PRESENT, "shown absent")
            hresult, protocol = SCardReconnect(card.handle, SCARD_SHARE_SHARED,
                                               SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                                               SCARD_RESET_CARD)
            expect(hresult == SCARD_S_SUCCESS, f"SCardReconnect(RESET): {hresult & 0xFFFFFFFF:#x}")
            card.protocol = protocol
            expect(card.atr() == SIM_ATR, f"ATR {card.atr().hex()}")
            payload = bytes.fromhex("C0 DE")
            got = card.transmit(bytes([0x80, 0xEE, 0, 0, len(payload)]) + payload)
            expect(got == (payload, 0x9000), f"echo answered {got}")
            card.close()

        def echoes_own_or_failing(card, tag, count):
            """`count` ECHOs back to back on one connection: each gets its
            own data with 90 00 or fails, never another command's answer.
            Whether each was answered, in order."""
            answered = []
            for i in range(count):
                payload = bytes([tag, i, 0x5A])
                try:
                    got = card.transmit(bytes([0x80, 0xEE, 0, 0, len(payload)]) + payload)
                except TransmitError:
                    answered.append(False)
                    continue
                expect(got == (payload, 0x9000), f"echo {i} answered {got}")
                answered.append(True)
            return answered

        def case_late_answer_then_a_slow_card_never_passes_for_another_apdus():
            # One answer 1.62 s late (after the deadline and the grace that
            # drops a late answer), then the card answering every APDU 200 ms
            # after it while the application sends the next one at once: each
            # SCardTransmit gives its own answer or fails, a couple fail at
            # most, and the line comes back in step on the same connection.
            if not line:
                raise Skipped("TALVEN_LINE_SERVER is not set")
            card = reconnect(None, "Talven Line")
            try:
                expect(card.transmit(bytes.fromhex("D0 07 00 C8")) == (b"", 0x9000), "D0 07")
                try:
                    got = card.transmit(bytes.fromhex("D0 03 06 54 05 04 AA BB 90 00"))
                    raise AssertionError(f"an answer 1.62 s late was taken: {got}")
                except TransmitError:
                    pass
                answered = echoes_own_or_failing(card, 0x31, 8)
                expect(answered.count(False) <= 2 and all(answered[-2:]),
                       f"answered in turn: {answered}")
            finally:
                time.sleep(0.3)
                card.transmit(bytes.fromhex("D0 07 00 0A"))
                card.close()

        def case_an_answer_sent_twice_never_passes_for_the_next_apdus():
            # Every answer of a D0 01 goes out twice, the copy 30 ms after the
            # first, and the application pauses 100 ms between APDUs: the copy
            # is no answer to the next APDU.
            if not line:
                raise Skipped("TALVEN_LINE_SERVER is not set")
            card = reconnect(None, "Talven Line")
            for frame in ("02 62 83", "05 3F 00 5A 90 00"):
                twice = bytes.fromhex(frame) * 2
                try:
                    got = card.transmit(bytes([0xD0, 0x01, len(twice) // 2, 30, len(twice)]) +
                                        twice)
                    want = bytes.fromhex(frame)
                    expect(got == (want[1:-2], want[-2] << 8 | want[-1]), f"{frame}: {got}")
                except TransmitError:
                    pass
                answered = []
                for i in range(3):
                    time.sleep(0.1)
                    answered += echoes_own_or_failing(card, 0x32 + i, 1)
                expect(answered[-1], f"{frame}: answered in turn: {answered}")
            card.close()

        def case_hung_up_line_under_a_powered_card_shows_removed():
            # As a file card whose image goes: absent at the next presence
            # check, and a transaction on the connection says the card went.
            card = Card(context, reader("Talven Gone"))
            expect(card.transmit(bytes.fromhex("00 84 00 00 04"))[1] == 0x9000, "no answer")
            sims["Gone"].stop()
            expect(context.wait_for(reader("Talven Gone"), SCARD_STATE_EMPTY, 5),
                   "not shown absent")
            result = card.begin_transaction()
            expect(result == SCARD_W_REMOVED_CARD, f"SCardBeginTransaction: {result & 0xFFFFFFFF:#x}")
            SCardDisconnect(card.handle, SCARD_LEAVE_CARD)
            image = f"{work}/my cards/CardImage1"
            file_card = Card(context, reader("Talven File"))
            os.rename(image, image + ".away")
            try:
                expect(context.wait_for(reader("Talven File"), SCARD_STATE_EMPTY, 5),
                       "file card not shown absent")
                result = file_card.begin_transaction()
                expect(result == SCARD_W_REMOVED_CARD,
                       f"file card: SCardBeginTransaction: {result & 0xFFFFFFFF:#x}")
            finally:
                os.rename(image + ".away", image)
                SCardDisconnect(file_card.handle, SCARD_LEAVE_CARD)
            expect(context.wait_for(reader("Talven File"), SCARD_STATE_PRESENT, 5), "not back")

        def case_file_card_from_a_directory():
            expect(context.wait_for(reader("Talven File"), SCARD_STATE_PRESENT, 5), "not present")
            card = Card(context, reader("Talven File"))
            expect(card.atr() == FILE_ATR, f"ATR {card.atr().hex()}")
            card.close()

        def case_attributes_and_features_like_a_ccid_reader():
            card = Card(context, reader("Talven A"))
            expect(card.attribute(SCARD_ATTR_ICC_PRESENCE) == b"\x02", "ICC_PRESENCE")
            expect(card.attribute(SCARD_ATTR_ICC_INTERFACE_STATUS) == b"\x01",
                   "ICC_INTERFACE_STATUS")
            expect(card.attribute(SCARD_ATTR_MAXINPUT) == (255).to_bytes(4, sys.byteorder),
                   f"MAXINPUT {card.attribute(SCARD_ATTR_MAXINPUT)}")
            # A serial port: 0x0001 and the number of the device behind the link.
            port = int(re.search(r"(\d+)$", os.path.realpath(sims["A"].link)).group(1))
            channel = card.attribute(SCARD_ATTR_CHANNEL_ID)
            expect(channel == (0x00010000 | port).to_bytes(4, sys.byteorder),
                   f"CHANNEL_ID {channel} for {os.path.realpath(sims['A'].link)}")
            features = card.control(SCARD_CTL_CODE(3400))
            expect(len(features) == 6 and features[:2] == b"\x12\x04", f"features {features.hex()}")
            properties = card.control(int.from_bytes(features[2:], "big"))
            expect(properties == bytes.fromhex("0A 04 00000000"), f"properties {properties.hex()}")
            card.close()

        def case_opensc_tool():
            listing = subprocess.run(["opensc-tool", "-l"], capture_output=True, text=True,
                                     timeout=30).stdout
            index = next((line.split()[0] for line in listing.splitlines()
                          if "Talven A" in line), None)
            expect(index is not None, f"opensc-tool -l:\n{listing}")
            atr = subprocess.run(["opensc-tool", "-r", index, "-a"], capture_output=True,
                                 text=True, timeout=30)
            expect(SIM_ATR.hex(":") in atr.stdout.lower(), f"opensc-tool -a: {atr.stdout}"
                   f"{atr.stderr}")
            apdu = subprocess.run(["opensc-tool", "-r", index, "-s", "00:84:00:00:08"],
                                  capture_output=True, text=True, timeout=30)
            expect("SW1=0x90, SW2=0x00" in apdu.stdout, f"opensc-tool -s: {apdu.stdout}"
                   f"{apdu.stderr}")

        def case_pcsc_scan():
            scan = subprocess.run(["pcsc_scan", "-n", "-t", "2"], capture_output=True, text=True,
                                  timeout=30)
            expect(reader("Talven A") in scan.stdout and SIM_ATR.hex(" ").upper() in scan.stdout,
                   f"pcsc_scan: {scan.stdout[-2000:]}")

        cases = [(n[len("case_"):], f) for n, f in locals().items() if n.startswith("case_")]
        for name, case in cases:
            try:
                case()
                passed += 1
                print(f"ok      {name}")
            except Skipped as reason:
                print(f"skipped {name}: {reason}")
            except Exception as error:
                failed += 1
                print(f"FAILED  {name}: {error}")
        context.release()
    except Exception:
        failed += 1
        raise
    finally:
        if pcscd:
            pcscd.stop()
        for sim in sims.values():
            if sim.process:
                sim.stop()
        if line:
            line.stop()
        if failed or keep:
            print(f"logs kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
