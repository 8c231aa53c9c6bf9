#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
"""APDU round trips through pcscd and the PC/SC driver, against the library
called directly and against a null driver in the same pcscd, in one run
(scripts/bench_pcsc.sh builds what it needs and runs this):

  pcscd_bench.py DRIVER TALVEN_SIM LIBTALVENREADER ROUNDS NULL_DRIVER

pcscd and the simulators run as they do in use: no debug log, no frame
trace. The private pcscd is tests/pcsc/pcscd_fixture.py's.
"""
import ctypes
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "pcsc"))
from pcscd_fixture import (Card, Context, PCSCD, Pcscd, Simulator, private_run_directory, skip)  # noqa: E402


def run_benchmark(driver, null_driver, sim_tool, library, rounds):
    """A private pcscd without its debug log, serving a talven-sim reader
    through the driver and a reader of the null driver, and a second talven-sim
    reader for the library called directly; the simulators without their frame
    trace."""
    for tool in (PCSCD, null_driver):
        if not os.access(tool, os.R_OK):
            skip(f"{tool} is needed for the benchmark")
    work = tempfile.mkdtemp(prefix="talven-pcscd-bench-")
    sims = [Simulator(sim_tool, f"{work}/sim{name}", f"{work}/sim{name}.log", traced=False)
            for name in ("Pcscd", "Direct")]
    config = f"{work}/reader.conf.d"
    os.mkdir(config)
    with open(f"{config}/talven", "w") as f:
        f.write(f'FRIENDLYNAME "Talven A"\nDEVICENAME talven:{sims[0].link}\nLIBPATH {driver}\n\n'
                f'FRIENDLYNAME "Null"\nDEVICENAME null:0\nLIBPATH {null_driver}\n')
    pcscd = None
    try:
        for sim in sims:
            sim.start()
        pcscd = Pcscd(config, f"{work}/pcscd.comm", f"{work}/pcscd.log", debug=False)
        context = Context()
        deadline = time.monotonic() + 10
        while len(context.readers()) < 2 and time.monotonic() < deadline:
            time.sleep(0.1)
        names = {r.rsplit(" ", 2)[0]: r for r in context.readers()}
        if len(names) < 2:
            raise RuntimeError(f"pcscd lists {context.readers()}")
        benchmark(context, names["Talven A"], names["Null"], sims[1].link, library, rounds)
        context.release()
    finally:
        if pcscd:
            pcscd.stop()
        for sim in sims:
            if sim.process:
                sim.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0


def benchmark(context, pcsc_reader, null_reader, direct_port, library, rounds):
    """APDU round trips (GET CHALLENGE, 8 bytes back) three ways, one call of
    each in turn: the library called directly on its own talven-sim reader,
    through pcscd and the driver to a talven-sim reader with the same options,
    and through the same pcscd to the null driver, which answers at once: what
    pcscd itself costs."""
    lib = ctypes.CDLL(library)
    lib.CT_open.restype = ctypes.c_uint32
    lib.ICC_tsi_api.restype = ctypes.c_uint32
    handle = lib.CT_open(direct_port.encode())
    if not handle:
        raise RuntimeError("CT_open failed on the direct simulator")
    apdu = (ctypes.c_uint8 * 5)(0x00, 0x84, 0x00, 0x00, 0x08)
    response = (ctypes.c_uint8 * 255)()
    length = ctypes.c_uint8()
    card = Card(context, pcsc_reader)
    null_card = Card(context, null_reader)
    challenge = bytes.fromhex("00 84 00 00 08")

    def direct():
        length.value = 255
        if lib.ICC_tsi_api(handle, 5, apdu, ctypes.byref(length), response) != 0x9000:
            raise RuntimeError("direct exchange failed")

    # One call of each in turn, so that all meet the same load; the median
    # round trip of each stands for its rate.
    samples = {"library": [], "pcscd": [], "null": []}
    calls = (("library", direct), ("pcscd", lambda: card.transmit(challenge)),
             ("null", lambda: null_card.transmit(challenge)))
    for _ in range(rounds):
        for name, call in calls:
            start = time.perf_counter()
            call()
            samples[name].append(time.perf_counter() - start)
    card.close()
    null_card.close()
    lib.CT_close(handle)
    median = {name: sorted(times)[len(times) // 2] for name, times in samples.items()}
    rate = {name: 1 / seconds for name, seconds in median.items()}
    print(f"bench: {rounds} round trips each, pcscd without --debug, talven-sim without --trace")
    print(f"bench: median rates: library directly {rate['library']:.0f} APDUs/s, through "
          f"pcscd + driver {rate['pcscd']:.0f} APDUs/s, through pcscd + null driver "
          f"{rate['null']:.0f} APDUs/s")
    print(f"bench: median round trips: library {median['library'] * 1e6:.0f} us, pcscd + driver "
          f"{median['pcscd'] * 1e6:.0f} us, pcscd + null driver {median['null'] * 1e6:.0f} us")
    print(f"bench: ratio pcscd + driver / library {rate['pcscd'] / rate['library']:.2f}, "
          f"pcscd + driver / pcscd + null driver {rate['pcscd'] / rate['null']:.2f}")

def main():
    if len(sys.argv) != 6:
        print(__doc__)
        return 2
    private_run_directory()
    driver, sim_tool, library, null_driver = (
        os.path.abspath(sys.argv[i]) for i in (1, 2, 3, 5))
    return run_benchmark(driver, null_driver, sim_tool, library, int(sys.argv[4]))


if __name__ == "__main__":
    sys.exit(main())
