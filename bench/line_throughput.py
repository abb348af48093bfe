#!/usr/bin/python3
"""The door's 1 MiB list screen through every driver, against cat and a 4 KiB writer, read by a C reader.

The built quellix starts as a BBS starts it (door_display.py's BBS: node 2,
the demo's quellix.ctl, DOOR.SYS with COM1 at 38400 bps, the console
headless) and shows its list screen, WHO.ANS, replaced by a 1 MiB screen
file between a start and an end text. The caller's side is read by
line_reader (C, epoll, 64 KiB reads), which times from the start text to
the end text and reads the writer's processor time over that span:

  uart, fossil, digi   the door through the built-in UART driver, the FOSSIL
                       and the DigiBoard driver, its line a pty
  telnet               the door through the built-in UART driver, its line a
                       telnet socket (QUELLIX_COM1=fd:3, QUELLIX_COM1_TELNET=1)
  cat, writer          references on the same kind of pty: cat of the file,
                       and block_writer writing it in 4 KiB blocks
  cat-socket           cat of the file to a socket, the telnet line's reference
  cat-python           cat again, read by door_display.py's Python reader: how
                       much a Python reader held the older figures back

All in turns, run by run. MB/s are bytes of the file a second (the telnet
line sends more: each FFh doubled); CPU is the writer's processor time over
the transfer, a MiB.

    bench/line_throughput.py [--build DIR] [--runs 5] [--cases uart,fossil,...]

Prints medians; nothing fails on a time.
"""
import argparse
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import display_file  # noqa: E402  (the screen file)
import door_display  # noqa: E402  (the Python reader)
import latency  # noqa: E402  (the BBS set-up)

START = b"\x1b[0m<start of the bench screen>"
END = door_display.MARKER
DOORS = {"uart": ("uart", False), "fossil": ("fossil", False), "digi": ("digi", False), "telnet": ("uart", True)}
CASES = ["cat", "writer", "cat-socket", "cat-python", "uart", "fossil", "digi", "telnet"]


def line_reader(build, command, socket=False, stdout=False, cwd=None, env=None):
    """(seconds, cpu seconds) of one transfer, as line_reader timed it."""
    args = [os.path.join(build, "bench", "line_reader"), "--start", START, "--end", END]
    args += (["--socket"] if socket else []) + (["--stdout"] if stdout else [])
    out = subprocess.run([os.fsencode(a) for a in args] + ["--"] + command, cwd=cwd, env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True).stdout.decode()
    found = re.search(r"seconds ([\d.]+) cpu ([\d.]+)", out)
    return float(found.group(1)), float(found.group(2))


def run_case(build, case, directories, path):
    if case == "cat":
        return line_reader(build, ["cat", path], stdout=True)
    if case == "writer":
        return line_reader(build, [os.path.join(build, "bench", "block_writer"), path, "4096"], stdout=True)
    if case == "cat-socket":
        return line_reader(build, ["cat", path], socket=True, stdout=True)
    if case == "cat-python":
        return door_display.run_cat(path), None
    driver, telnet = DOORS[case]
    directory = directories[driver]
    env = dict(os.environ, CONCORD="C:\\CONCORD\\", QUELLIX_DRIVE_C=directory)
    env.update(latency.DRIVERS[driver][1])
    if telnet:
        env["QUELLIX_COM1_TELNET"] = "1"
    return line_reader(build, [os.path.join(build, "quellix"), "/N2", "/P" + directory], socket=telnet,
                       cwd=directory, env=env)


def measure(build, runs, cases):
    """{case: [(seconds, cpu seconds or None)]} and the file's size."""
    drivers = sorted({DOORS[c][0] for c in cases if c in DOORS})
    directories = {d: latency.setup_bbs(build, d) for d in drivers or ["uart"]}
    try:
        data = START + display_file.make_screen_file(os.devnull)[:display_file.SIZE - len(START) - len(END)] + END
        for directory in directories.values():
            with open(os.path.join(directory, "WHO.ANS"), "wb") as f:
                f.write(data)
        path = os.path.join(next(iter(directories.values())), "WHO.ANS")
        results = {c: [] for c in cases}
        for _ in range(runs):
            for case in cases:
                results[case].append(run_case(build, case, directories, path))
        return results, len(data)
    finally:
        for directory in directories.values():
            shutil.rmtree(directory, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(latency.SOURCE, "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cases", default=",".join(CASES))
    options = parser.parse_args()
    cases = options.cases.split(",")
    results, size = measure(os.path.abspath(options.build), options.runs, cases)
    print("the door's list screen, %d bytes, %d runs; %s, %d cpus, Linux %s, load %s" % (
        size, options.runs, platform.machine(), os.cpu_count(), platform.release(),
        " ".join("%.1f" % x for x in os.getloadavg())))
    mib = size / (1 << 20)
    rates = {c: statistics.median(size / s / 1e6 for s, _ in v) for c, v in results.items()}
    print("%-20s %10s %10s %14s %14s" % ("", "median MB/s", "best MB/s", "x cat / writer", "cpu ms a MiB"))
    for case, values in results.items():
        cpus = [cpu for _, cpu in values if cpu is not None]
        reference = "cat-socket" if case == "telnet" else "cat"
        against = ""
        if case not in ("cat", "writer", "cat-socket") and reference in rates and "writer" in rates:
            against = "%.2f / %.2f" % (rates[case] / rates[reference], rates[case] / rates["writer"])
        print("%-20s %10.1f %10.1f %14s %14s" % (
            case, rates[case], max(size / s / 1e6 for s, _ in values), against,
            "%.2f" % (statistics.median(cpus) / mib * 1e3) if cpus else ""))


if __name__ == "__main__":
    main()
