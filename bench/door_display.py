#!/usr/bin/python3
"""The door itself showing a 1 MiB screen file to a caller, side by side with cat.

The built quellix starts as a BBS starts it: node 2 of a BBS (the simulated
Concord BBS's files, the demo's quellix.ctl, DOOR.SYS with COM1 at 38400
bps), a caller on a pty behind COM1, the console headless (standard input
and output /dev/null). Its list screen, WHO.ANS, is replaced by a 1 MiB
screen file made from the sample screens (display_file.py's), which ends in
a marker; the time runs from the caller's first byte to the marker's last.

Against, in the same run and alternating with the door: `cat` of the same
file to the same kind of pty, timed the same way (first byte to last).

    bench/door_display.py [--build DIR] [--runs 5] [--drivers uart,fossil]

Prints the best and median MB/s of each and the door / cat ratio of the
medians; nothing fails on a time.
"""
import argparse
import os
import platform
import pty
import select
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import display_file  # noqa: E402  (the screen file)
import latency  # noqa: E402  (the BBS set-up)
from latency import harness  # noqa: E402

MARKER = b"\x1b[0m<end of the bench screen>"


def caller_pty():
    master, slave = pty.openpty()
    harness.make_raw(master)
    harness.make_raw(slave)
    return master, slave


def receive(master, proc, timeout=120.0):
    """Reads the caller's side until the marker came; (bytes, seconds from
    the first byte to the marker's last)."""
    seen = bytearray()
    first = None
    start = time.monotonic()
    while MARKER not in seen[-(len(MARKER) + 65536):]:
        ready, _, _ = select.select([master], [], [], 0.5)
        if ready:
            try:
                data = os.read(master, 65536)
            except OSError:
                break
            if not data:
                break
            if first is None:
                first = time.monotonic()
            seen += data
        elif proc.poll() is not None:
            break
        if time.monotonic() - start > timeout:
            break
    end = time.monotonic()
    if MARKER not in seen:
        raise RuntimeError("the screen file's end did not arrive (%d bytes)" % len(seen))
    return len(seen), end - first


def run_cat(path):
    master, slave = caller_pty()
    try:
        proc = subprocess.Popen(["cat", path], stdout=slave, stderr=subprocess.DEVNULL)
        got, seconds = receive(master, proc)
        proc.wait()
        return seconds
    finally:
        os.close(master)
        os.close(slave)


def run_door(build, directory, driver):
    master, slave = caller_pty()
    env = dict(os.environ, CONCORD="C:\\CONCORD\\", QUELLIX_DRIVE_C=directory, QUELLIX_COM1=os.ttyname(slave))
    env.update(latency.DRIVERS[driver][1])
    proc = subprocess.Popen([os.path.join(build, "quellix"), "/N2", "/P" + directory], cwd=directory, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        got, seconds = receive(master, proc)
        return seconds
    finally:
        proc.kill()
        proc.wait()
        os.close(master)
        os.close(slave)


def measure(build, runs, drivers):
    """{"cat": [seconds], driver: [seconds]} and the file's size."""
    directories = {d: latency.setup_bbs(build, d) for d in drivers}
    try:
        size = 0
        for directory in directories.values():
            path = os.path.join(directory, "WHO.ANS")
            data = display_file.make_screen_file(path)[:display_file.SIZE - len(MARKER)] + MARKER
            with open(path, "wb") as f:
                f.write(data)
            size = len(data)
        results = {"cat": []}
        results.update({d: [] for d in drivers})
        for _ in range(runs):
            for d in drivers:
                results["cat"].append(run_cat(os.path.join(directories[d], "WHO.ANS")))
                results[d].append(run_door(build, directories[d], d))
        return results, size
    finally:
        for directory in directories.values():
            shutil.rmtree(directory, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(latency.SOURCE, "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--drivers", default="uart,fossil")
    options = parser.parse_args()
    drivers = options.drivers.split(",")
    results, size = measure(os.path.abspath(options.build), options.runs, drivers)
    print("the door's list screen, %d bytes, to a caller on a pty, %d runs; %s, %d cpus, Linux %s" % (
        size, options.runs, platform.machine(), os.cpu_count(), platform.release()))
    print("%-10s %10s %10s" % ("", "best MB/s", "median"))
    rates = {k: [size / s / 1e6 for s in v] for k, v in results.items()}
    for k, v in rates.items():
        print("%-10s %10.1f %10.1f" % (k, max(v), statistics.median(v)))
    for d in drivers:
        print("%s / cat (medians): %.3f" % (d, statistics.median(rates[d]) / statistics.median(rates["cat"])))


if __name__ == "__main__":
    main()
