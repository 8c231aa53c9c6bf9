#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
"""pcscd finds plugged-in HID readers through the driver's USB bundle: a
private pcscd, with no reader.conf.d entry, runs inside a umockdev testbed of
emulated readers and lists them; pyscard exchanges APDUs with one; a reader
unplugged (its devices leave sysfs, with their remove uevents) leaves pcscd's
list, and one plugged in again comes back; two readers of one model are two
readers, each on its own device. A reader that pcscd holds does not open in
another program, and after an input report nobody asked for, every APDU gets
its own answer or fails, never another command's answer.

  pcscd_hotplug_test.py BUNDLE

Run by talven_umockdev_tests (PcscdHotplug), which holds the testbed and plays
the devices: it starts this script with QBX on /dev/hidraw0 and TR750 on
/dev/hidraw1 and answers each request this script writes to stdout, one line
("unplug NODE", "plug PRODUCT_ID NODE", "frames NODE", "unasked NODE": the
device sends the input report 02 90 00, "open NAME": CT_open in that program),
with "ok" on stdin (and for "frames" the number of command frames the device
received, for "open" the handle, closed again). Everything else printed is log. The bundle is bind-mounted over pcscd's USB driver folder in a
mount namespace of its own, with a tmpfs over pcscd's run directory. Exit 77:
something needed is missing (the reason is printed).
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pcscd_fixture import PCSCD, SIM_ATR, Card, Context, Pcscd, TransmitError, expect, skip  # noqa: E402

QBX = "Talven QBX USB reader"
TR750 = "Talven TR750 USB reader"


def usb_drop_dir():
    try:
        found = subprocess.run(["pkg-config", "--variable=usbdropdir", "libpcsclite"],
                               capture_output=True, text=True).stdout.strip()
    except OSError:
        found = ""
    return found or "/usr/lib/pcsc/drivers"


def private_namespace(drivers):
    """Runs the rest of the script in a mount namespace of its own: `drivers`
    over pcscd's USB driver folder, a tmpfs over its run directory."""
    if os.environ.get("TALVEN_PCSCD_PRIVATE"):
        return
    os.environ["TALVEN_PCSCD_PRIVATE"] = "1"
    os.environ["TALVEN_PCSC_DRIVERS"] = drivers
    os.environ["TALVEN_PCSC_DROP_DIR"] = usb_drop_dir()
    unshare = ["unshare", "-m"] + ([] if os.geteuid() == 0 else ["-r"])
    if subprocess.run(unshare + ["true"], capture_output=True).returncode != 0:
        skip("no private mount namespace (unshare -m) to put the bundle where pcscd looks")
    if not os.path.isdir(os.environ["TALVEN_PCSC_DROP_DIR"]):
        skip(f"pcscd's USB driver folder {os.environ['TALVEN_PCSC_DROP_DIR']} does not exist")
    mount = ('if [ -d /run/pcscd ]; then mount -t tmpfs tmpfs /run/pcscd; '
             'else mount -t tmpfs tmpfs /run; fi && '
             'mount --bind "$TALVEN_PCSC_DRIVERS" "$TALVEN_PCSC_DROP_DIR" && exec "$0" "$@"')
    os.execvp(unshare[0], unshare + ["sh", "-c", mount, sys.executable, *sys.argv])


def request(line):
    """Asks the program that holds the testbed to act, waits until it has, and
    returns what it says besides "ok"."""
    print(line, flush=True)
    answer = sys.stdin.readline().split()
    expect(answer[:1] == ["ok"], f"{line}: the testbed answered {answer!r}")
    return answer[1:]


def frames(node):
    """How many command frames the device on /dev/hidraw<node> has received."""
    return int(request(f"frames {node}")[0])


def wait_for_readers(context, wanted, seconds=15):
    """Waits until the readers whose names start with each of `wanted` are
    exactly those listed; returns the list."""
    deadline = time.monotonic() + seconds
    while True:
        readers = context.readers()
        models = [next((w for w in wanted if r.startswith(w)), r) for r in readers]
        if sorted(models) == sorted(wanted):
            return readers
        if time.monotonic() > deadline:
            raise AssertionError(f"pcscd lists {readers}, not readers of {wanted}")
        time.sleep(0.1)


def exchange(context, reader):
    card = Card(context, reader)
    try:
        expect(card.atr() == SIM_ATR, f"{reader}: ATR {card.atr().hex()}")
        data, sw = card.transmit(bytes.fromhex("00 84 00 00 08"))
        expect(sw == 0x9000 and len(data) == 8, f"{reader}: GET CHALLENGE {data.hex()} {sw:04X}")
        # 253 bytes behind two bare 61 xx: GET RESPONSE inside the library.
        data, sw = card.transmit(bytes.fromhex("80 E2 00 02 FD"))
        expect(sw == 0x9000 and data == bytes(range(253)), f"{reader}: CHAIN {sw:04X}")
    finally:
        card.close()


def connect(context, reader, seconds=10):
    """A connection to the card, once the reader takes one."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            return Card(context, reader)
        except RuntimeError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.2)


def unasked_report(context, reader, node):
    """After an input report that answers no command, each ECHO gets its own
    data back or fails (then a new connection); none succeeds with another
    command's answer, and the reader answers right again."""
    card = connect(context, reader)
    try:
        first = bytes.fromhex("5A 01 02 03")
        got = card.transmit(bytes([0x80, 0xEE, 0, 0, len(first)]) + first)
        expect(got == (first, 0x9000), f"{reader}: first ECHO answered {got}")
        request(f"unasked {node}")
        answered = []
        for i in range(1, 5):
            payload = bytes(range(0x10 * i, 0x10 * i + 3 * i))
            try:
                got = card.transmit(bytes([0x80, 0xEE, 0, 0, len(payload)]) + payload)
            except TransmitError as error:
                print(f"{reader}: ECHO {i} after the unasked report failed ({error})")
                answered.append(False)
                card.close()
                card = connect(context, reader)
                continue
            expect(got == (payload, 0x9000),
                   f"{reader}: ECHO {i} of {payload.hex()} after the unasked report answered {got}")
            answered.append(True)
        expect(answered[-1], f"{reader}: no right answer again after the unasked report")
        print(f"{reader}: after the unasked report the ECHOs answered {answered}")
    finally:
        card.close()


def stop(pcscd):
    """SIGINT, and again while pcscd runs on: it takes the signal, but its main
    loop only sees that it is to stop when its select() is interrupted, which
    a signal handled on another of its threads (a reader's, the hotplug
    thread) does not do; the third SIGINT forces it. Then what Pcscd.stop does."""
    for _ in range(3):
        if pcscd.process.poll() is not None:
            break
        pcscd.process.send_signal(signal.SIGINT)
        try:
            pcscd.process.wait(3)
        except subprocess.TimeoutExpired:
            continue
    pcscd.stop()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    bundle = os.path.abspath(sys.argv[1])
    if not os.access(PCSCD, os.X_OK):
        skip("pcscd is not installed")
    if os.environ.get("TALVEN_PCSCD_PRIVATE"):
        work = os.path.dirname(os.environ["TALVEN_PCSC_DRIVERS"])
    else:
        work = tempfile.mkdtemp(prefix="talven-hotplug-")
        shutil.copytree(bundle, f"{work}/drivers/{os.path.basename(bundle)}")
        os.mkdir(f"{work}/reader.conf.d")  # empty: pcscd finds the readers by itself
    private_namespace(f"{work}/drivers")

    pcscd = Pcscd(f"{work}/reader.conf.d", f"{work}/pcscd.comm", f"{work}/pcscd.log")
    context = None
    try:
        context = Context()
        readers = wait_for_readers(context, [QBX, TR750])
        print(f"pcscd lists {readers}")
        qbx = next(r for r in readers if r.startswith(QBX))
        exchange(context, qbx)
        # pcscd holds the reader: another program's open fails.
        handle = request("open QBX")
        expect(handle == ["0"], f"CT_open(\"QBX\") beside pcscd gave the handle {handle}")
        unasked_report(context, qbx, 0)

        request("unplug 0")
        print(f"unplugged QBX: pcscd lists {wait_for_readers(context, [TR750])}")
        request("plug dd01 2")
        readers = wait_for_readers(context, [QBX, TR750])
        print(f"plugged QBX in again: pcscd lists {readers}")
        exchange(context, next(r for r in readers if r.startswith(QBX)))
        exchange(context, next(r for r in readers if r.startswith(TR750)))

        # A second reader of one model is a reader of its own, on its own device.
        request("plug dd01 3")
        readers = wait_for_readers(context, [QBX, QBX, TR750])
        print(f"a second QBX: pcscd lists {readers}")
        served = []
        for reader in (r for r in readers if r.startswith(QBX)):
            before = {node: frames(node) for node in (2, 3)}
            exchange(context, reader)
            grown = [node for node in (2, 3) if frames(node) > before[node]]
            expect(len(grown) == 1, f"{reader}: frames reached the devices on {grown}")
            print(f"{reader} is the device on /dev/hidraw{grown[0]}")
            served += grown
        expect(sorted(served) == [2, 3], f"the two QBX readers are the devices on {served}")
        print("pcscd hotplug: all checks passed")
        return 0
    except Exception:
        with open(f"{work}/pcscd.log") as log:
            print("pcscd's log, last lines:\n" + "".join(log.readlines()[-40:]))
        raise
    finally:
        if context:
            context.release()
        stop(pcscd)
        if not os.environ.get("TALVEN_PCSC_KEEP"):
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
