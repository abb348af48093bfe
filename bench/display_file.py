#!/usr/bin/python3
"""Throughput of DisplayFile to a caller on a pty, side by side with cat.

Builds a 1 MiB ANSI screen file from the sample screens, then in one run:

  cat        `cat FILE > pty` : the host's own speed to that pty
  door       show_file (the door's DisplayFile) sending FILE to a caller on
             COM1, whose host line is the same kind of pty; the local console
             headless
  door+con   the same with the sysop's console drawn on a second pty
  local      show_file in a local run (no port, console headless): the door's
             own share (file reading, key checks, local ANSI, the screen
             model), timed from start to exit

The caller's side (the pty master) is read by this script as fast as it can,
and a run's time is from the start of the sender to the last byte received.
Each variant runs --runs times (best and median shown); cat and the door
alternate so that the machine's load falls on both alike. The ratio is the
door's median throughput over cat's.

    bench/display_file.py [--build DIR] [--runs 5] [--driver uart|fossil]

Nothing fails on a time; the figures go into bench/README.md by hand.
"""
import argparse
import glob
import os
import platform
import pty
import select
import statistics
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 1 << 20


def make_screen_file(path):
    samples = sorted(glob.glob(os.path.join(HERE, "..", "..", "shared", "samples", "ansi", "*.ANS")))
    if not samples:
        samples = sorted(glob.glob("/work/shared/samples/ansi/*.ANS"))
    chunks = []
    for s in samples:
        data = open(s, "rb").read()
        data = data.split(b"\x1a")[0]  # Ctrl-Z ends a text file (and the SAUCE after it)
        chunks.append(data)
    if not chunks:
        chunks = [b"\x1b[1;33m\xc9\xcd\xcd\xbb \x1b[0;36mscreen line \x1b[5;31m*\x1b[0m\r\n"]
    out = bytearray()
    while len(out) < SIZE:
        for c in chunks:
            out += c
    # Keys that abort or pause come from the caller, never from the file;
    # but the file must hold no Ctrl-Z, or the display ends there.
    out = bytes(out[:SIZE]).replace(b"\x1a", b" ")
    with open(path, "wb") as f:
        f.write(out)
    return out


def open_caller_pty():
    master, slave = pty.openpty()
    tty.setraw(slave)
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    return master, slave, os.ttyname(slave)


def drain(fd, stop):
    while not stop.is_set():
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            try:
                os.read(fd, 65536)
            except OSError:
                return


def receive(master, expected, proc, timeout=120.0):
    """Reads the caller's side until `expected` bytes came (or the sender
    ended and nothing more arrives); returns (bytes, seconds of the last byte)."""
    got = 0
    start = time.monotonic()
    last = start
    while got < expected:
        r, _, _ = select.select([master], [], [], 0.5)
        if r:
            try:
                data = os.read(master, 65536)
            except OSError:
                break
            if not data:
                break
            got += len(data)
            last = time.monotonic()
        elif proc.poll() is not None:
            break
        if time.monotonic() - start > timeout:
            break
    return got, last


def run_cat(path, size):
    master, slave, name = open_caller_pty()
    try:
        t0 = time.monotonic()
        proc = subprocess.Popen(["cat", path], stdout=open(name, "wb"))
        got, last = receive(master, size, proc)
        proc.wait()
        return got, last - t0
    finally:
        os.close(master)
        os.close(slave)


def run_door(show_file, workdir, size, driver, console, line_env=None):
    master, slave, name = open_caller_pty()
    env = dict(os.environ, QUELLIX_COM1=name, TERM="xterm-256color", **(line_env or {}))
    if driver == "fossil":
        env["QUELLIX_INT14"] = "fossil"
    cmd = [show_file, "-n", "-l", "3", "-p", "1"] + (["-f"] if driver == "fossil" else []) + ["SCREEN"]
    con_master = None
    stop = threading.Event()
    try:
        if console:
            con_master, con_slave = pty.openpty()
            os.system("stty cols 80 rows 25 < %s" % os.ttyname(con_slave))
            drainer = threading.Thread(target=drain, args=(con_master, stop), daemon=True)
            drainer.start()
            t0 = time.monotonic()
            proc = subprocess.Popen(cmd, cwd=workdir, env=env, stdin=con_slave, stdout=con_slave,
                                    stderr=subprocess.DEVNULL)
            os.close(con_slave)
        else:
            t0 = time.monotonic()
            proc = subprocess.Popen(cmd, cwd=workdir, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        got, last = receive(master, size, proc)
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        return got, last - t0
    finally:
        stop.set()
        os.close(master)
        os.close(slave)
        if con_master is not None:
            os.close(con_master)


def run_local(show_file, workdir):
    t0 = time.monotonic()
    subprocess.run([show_file, "-n", "-l", "3", "SCREEN"], cwd=workdir, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return SIZE, time.monotonic() - t0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--driver", choices=["uart", "fossil"], default="uart")
    args = parser.parse_args()
    show_file = os.path.abspath(os.path.join(args.build, "tools", "show_file", "show_file"))
    if not os.path.exists(show_file):
        sys.exit("build show_file first: cmake --build build --target show_file")

    workdir = tempfile.mkdtemp()
    path = os.path.join(workdir, "SCREEN.ANS")
    make_screen_file(path)

    results = {"cat": [], "door": [], "door+con": [], "local": []}
    incomplete = []
    for _ in range(args.runs):
        for variant in ("cat", "door", "door+con", "local"):
            if variant == "cat":
                got, secs = run_cat(path, SIZE)
            elif variant == "local":
                got, secs = run_local(show_file, workdir)
            else:
                got, secs = run_door(show_file, workdir, SIZE, args.driver, variant == "door+con")
            if got < SIZE:
                incomplete.append((variant, got))
            results[variant].append(got / secs / 1e6 if secs > 0 else 0.0)

    print("DisplayFile of a 1 MiB screen file to a caller on a pty (driver: %s)" % args.driver)
    print("machine: %s, %s, %d cpus" % (platform.node(), platform.processor() or platform.machine(),
                                        os.cpu_count()))
    print("%-10s %10s %10s" % ("", "best MB/s", "median"))
    for variant, rates in results.items():
        print("%-10s %10.1f %10.1f" % (variant, max(rates), statistics.median(rates)))
    cat_median = statistics.median(results["cat"])
    for variant in ("door", "door+con", "local"):
        print("%s / cat (medians): %.2f" % (variant, statistics.median(results[variant]) / cat_median))
    for variant, got in incomplete:
        print("warning: a %s run delivered only %d of %d bytes" % (variant, got, SIZE))


if __name__ == "__main__":
    main()
