#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
"""A private pcscd for tests and benchmarks: talven-sim readers, pcscd
started by socket activation on a socket of its own, and pyscard's calls
wrapped (Context, Card). Used by pcscd_test.py, pcscd_hotplug_test.py and
bench/pcscd_bench.py.

pcscd gets a private config folder and a socket made here, handed over by
socket activation (fd 3, LISTEN_FDS/LISTEN_PID); clients find it through
PCSCLITE_CSOCK_NAME. It stops by SIGINT at the end. Exit 77 (skip()): a tool
is missing (the reason is printed). pcscd writes its pid file into
/run/pcscd: private_run_directory() runs the program again in a mount
namespace of its own with a tmpfs there (`unshare -m`, for a user who is not
root `unshare -rm`).
"""
import os
import re
import signal
import socket
import subprocess
import sys
import time

SKIP = 77
PCSCD = "/usr/sbin/pcscd"
SIM_ATR = bytes.fromhex("3B 8A 80 01 54 61 6C 76 65 6E 43 61 72 64 1B")
FILE_ATR = bytes.fromhex("3B 02 14 50")
AID = bytes.fromhex("A0 00 00 07 77 54 52")


def skip(reason):
    print(f"SKIPPED: {reason}")
    sys.exit(SKIP)


try:
    from smartcard.scard import (SCARD_ATTR_CHANNEL_ID, SCARD_ATTR_ICC_INTERFACE_STATUS,
                                 SCARD_ATTR_ICC_PRESENCE, SCARD_ATTR_MAXINPUT, SCARD_CTL_CODE,
                                 SCARD_LEAVE_CARD, SCARD_PROTOCOL_T0, SCARD_PROTOCOL_T1,
                                 SCARD_RESET_CARD, SCARD_S_SUCCESS, SCARD_SCOPE_USER,
                                 SCARD_SHARE_DIRECT, SCARD_SHARE_SHARED, SCARD_STATE_EMPTY,
                                 SCARD_STATE_PRESENT, SCARD_STATE_UNAWARE, SCARD_UNPOWER_CARD,
                                 SCARD_W_REMOVED_CARD, SCardBeginTransaction, SCardConnect,
                                 SCardControl, SCardDisconnect, SCardEndTransaction,
                                 SCardEstablishContext, SCardGetAttrib, SCardGetStatusChange,
                                 SCardListReaders, SCardReconnect, SCardReleaseContext,
                                 SCardStatus, SCardTransmit)
except ImportError:
    skip("pyscard (python3-pyscard) is not installed for " + sys.executable)


def card_image(atr):
    return len(atr).to_bytes(2, "big") + atr + bytes(10656 - 2 - len(atr))


class Simulator:
    """talven-sim on a pseudo-terminal behind a fixed link, its frame trace in a
    file (none for a benchmark: tracing costs the simulator time)."""

    def __init__(self, tool, link, trace, *options, traced=True):
        self.tool, self.link, self.trace, self.options = tool, link, trace, options
        self.traced = traced
        self.process = None

    def start(self):
        self.log = open(self.trace, "a")
        trace = ["--trace"] if self.traced else []
        self.process = subprocess.Popen([self.tool, "--link", self.link, *trace, *self.options],
                                        stdout=subprocess.DEVNULL, stderr=self.log)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.link):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError(f"talven-sim did not come up at {self.link}")
            time.sleep(0.02)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(10)
        self.process = None
        self.log.close()

    def frames(self):
        """Every command frame the reader received, as hex text."""
        with open(self.trace) as f:
            return re.findall(r"\] > ([0-9A-Fa-f ]+?)\s*$", f.read(), re.M)


class LineServer:
    """talven_pty_line_server: a simulated reader whose answers the test line
    script shapes (APDUs of class D0, tests/serial/test_line_script.h)."""

    def __init__(self, tool):
        self.process = subprocess.Popen([tool, "1"], stdout=subprocess.PIPE, text=True)
        self.path = self.process.stdout.readline().strip()
        if not self.path:
            raise RuntimeError("talven_pty_line_server gave no line")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(10)


class Skipped(Exception):
    pass


class Pcscd:
    """A private pcscd, started by socket activation on a socket of our own;
    with its debug log unless it is timed (the log costs it time)."""

    def __init__(self, config_dir, socket_path, log_path, debug=True):
        self.socket_path = socket_path
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(socket_path)
        self.listener.listen(16)
        os.environ["PCSCLITE_CSOCK_NAME"] = socket_path
        self.log = open(log_path, "w")
        fd = self.listener.fileno()

        def hand_over():  # in the child, before exec: the socket becomes fd 3
            os.dup2(fd, 3)
            os.set_inheritable(3, True)
            os.environ["LISTEN_FDS"] = "1"
            os.environ["LISTEN_PID"] = str(os.getpid())

        self.process = subprocess.Popen(
            [PCSCD, "--foreground", *(["--debug"] if debug else []), "--config", config_dir],
            stdout=self.log, stderr=subprocess.STDOUT, preexec_fn=hand_over, close_fds=False)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.listener.close()
        if os.path.exists(self.socket_path):
            os.unlink(self.socket_path)
        self.log.close()


class Context:
    def __init__(self):
        hresult, self.handle = SCardEstablishContext(SCARD_SCOPE_USER)
        if hresult != SCARD_S_SUCCESS:
            raise RuntimeError(f"SCardEstablishContext: {hresult:#x}")

    def readers(self):
        hresult, names = SCardListReaders(self.handle, [])
        return names if hresult == SCARD_S_SUCCESS else []

    def state(self, reader):
        hresult, states = SCardGetStatusChange(self.handle, 0, [(reader, SCARD_STATE_UNAWARE)])
        if hresult != SCARD_S_SUCCESS:
            raise RuntimeError(f"SCardGetStatusChange: {hresult:#x}")
        return states[0][1]

    def wait_for(self, reader, flag, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.state(reader) & flag:
                return True
            time.sleep(0.1)
        return False

    def release(self):
        SCardReleaseContext(self.handle)


class Card:
    def __init__(self, context, reader):
        hresult, self.handle, self.protocol = SCardConnect(
            context.handle, reader, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1)
        if hresult != SCARD_S_SUCCESS:
            raise RuntimeError(f"SCardConnect({reader}): {hresult:#x}")

    def atr(self):
        hresult, _, _, _, atr = SCardStatus(self.handle)
        return bytes(atr)

    def transmit(self, apdu):
        """(data, sw) or raises with pcscd's result."""
        hresult, answer = SCardTransmit(self.handle, self.protocol, list(apdu))
        if hresult != SCARD_S_SUCCESS:
            raise TransmitError(hresult)
        return bytes(answer[:-2]), answer[-2] << 8 | answer[-1]

    def attribute(self, tag):
        hresult, value = SCardGetAttrib(self.handle, tag)
        return bytes(value) if hresult == SCARD_S_SUCCESS else hresult

    def control(self, code):
        hresult, answer = SCardControl(self.handle, code, [])
        if hresult != SCARD_S_SUCCESS:
            raise RuntimeError(f"SCardControl({code:#x}): {hresult & 0xFFFFFFFF:#x}")
        return bytes(answer)

    def close(self):
        SCardDisconnect(self.handle, SCARD_UNPOWER_CARD)

    def begin_transaction(self):
        return SCardBeginTransaction(self.handle)

    def end_transaction(self):
        return SCardEndTransaction(self.handle, SCARD_LEAVE_CARD)


class TransmitError(Exception):
    def __init__(self, hresult):
        super().__init__(f"SCardTransmit: {hresult & 0xFFFFFFFF:#x}")
        self.hresult = hresult


def expect(condition, what):
    if not condition:
        raise AssertionError(what)


def private_run_directory():
    """Runs the rest of the test in a mount namespace of its own with a tmpfs
    over pcscd's run directory, so that its pid file meets no other pcscd's;
    a user who is not root gets a user namespace for it as well."""
    if os.environ.get("TALVEN_PCSCD_PRIVATE"):
        return
    os.environ["TALVEN_PCSCD_PRIVATE"] = "1"
    unshare = ["unshare", "-m"] + ([] if os.geteuid() == 0 else ["-r"])
    if subprocess.run(unshare + ["true"], capture_output=True).returncode != 0:
        if os.geteuid() == 0:
            return  # as root pcscd may write its pid file where it stands
        skip("no private mount namespace (unshare -rm) for pcscd's run directory")
    mount = ('if [ -d /run/pcscd ]; then mount -t tmpfs tmpfs /run/pcscd; '
             'else mount -t tmpfs tmpfs /run; fi && exec "$0" "$@"')
    os.execvp(unshare[0], unshare + ["sh", "-c", mount, sys.executable, *sys.argv])
