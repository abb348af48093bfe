#!/usr/bin/python3
"""Start-up time to the first full screen, and peak memory of a node.

Start-up: the built program starts on node 2 of a BBS (the simulated Concord
BBS's files, written once; the demo's quellix.ctl with 9 nodes) with a
remote caller on COM1 (a pty, DOOR.SYS, built-in UART driver); the time runs
from just before the program is started until the whole menu bar
(" EXIT   VIEW USER   ONLINE MESSAGE ") stands on the caller's terminal, as
a terminal emulator (pyte) fed from the line shows it (the fade's first
step), and on until the fade's last step, the bar in bright white.

Against, in the same run and alternating with the door: `cat` of the very
bytes the door sent to the caller until each of these, started on the same
kind of pty and timed with the same screen test (starting a trivial program and
drawing the same screen), and the start and end of /bin/true.

Peak memory: VmHWM (the peak resident set) from /proc/<pid>/status of the
running node, 2 s after its menu appeared (the list drawn and refreshed,
the status line up), against the VmHWM of `cat` waiting on a pty.

    bench/startup_memory.py [--build DIR] [--runs 5]

Prints a table; nothing fails on a time.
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
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import latency  # noqa: E402  (the BBS set-up and the harness)
from latency import MENU_BAR, harness, vm_hwm  # noqa: E402


def private_kb(pid):
    """The node's own pages (kB): what a further node adds, libraries shared."""
    total = 0
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                total += int(line.split()[1])
    return total


def wait_screen(screen, fds, text, start, timeout=30.0, first=None, shown=None):
    """Seconds from start until text stands on screen (or shown(screen) is
    true, when given); reads all fds meanwhile.

    first, a list, gets the seconds until the first byte for the screen."""
    while time.perf_counter() - start < timeout:
        ready, _, _ = select.select([f for f, _ in fds], [], [], 0.5)
        for fd, target in fds:
            if fd in ready:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    data = b""
                if target is not None and data:
                    if first is not None and not first and target is screen:
                        first.append(time.perf_counter() - start)
                    target.feed(data)
        if shown(screen) if shown else text in screen.text():
            return time.perf_counter() - start
    raise RuntimeError("%r did not appear; screen was:\n%s" % (text, screen.text()))


def last_fade_step(screen):
    """The menu bar's fade has drawn its last step: the bar in bright white."""
    row = screen.buffer[harness.MENU_ROW - 1]
    return any(cell.data == "V" and cell.fg == "white" and cell.bold for cell in row.values())


def door_start(build):
    """(seconds to the menu bar, to the first byte, bytes sent to the caller
    until then, VmHWM kB, private kB, seconds to the fade's last step, bytes
    until then)"""
    directory = latency.setup_bbs(build, "uart")
    try:
        start = time.perf_counter()
        door = latency.start_door(build, directory, "uart")
        try:
            first = []
            seconds = wait_screen(door.caller, [(door.caller.fd, door.caller),
                                                (door.console.fd, None)], MENU_BAR, start, first=first)
            shown = bytes(door.caller.raw)
            faded = wait_screen(door.caller, [(door.caller.fd, door.caller), (door.console.fd, None)], None, start,
                                shown=last_fade_step)
            faded_bytes = bytes(door.caller.raw)
            door.settle(2.0)
            return (seconds, first[0], shown, vm_hwm(door.process.pid), private_kb(door.process.pid),
                    faded, faded_bytes)
        finally:
            door.kill()
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def cat_start(path, shown=None):
    master, slave = pty.openpty()
    harness.make_raw(master)
    harness.make_raw(slave)
    screen = harness.Screen(master, "cp437")
    try:
        start = time.perf_counter()
        proc = subprocess.Popen(["cat", path], stdout=slave, stderr=subprocess.DEVNULL)
        seconds = wait_screen(screen, [(master, screen)], MENU_BAR, start, shown=shown)
        proc.wait()
        return seconds
    finally:
        os.close(slave)
        os.close(master)


def true_start():
    start = time.perf_counter()
    subprocess.run(["/bin/true"])
    return time.perf_counter() - start


def cat_memory():
    """(VmHWM kB, private kB) of cat waiting on a pty."""
    master, slave = pty.openpty()
    proc = subprocess.Popen(["cat"], stdin=slave, stdout=slave, stderr=subprocess.DEVNULL)
    try:
        time.sleep(0.3)
        return vm_hwm(proc.pid), private_kb(proc.pid)
    finally:
        proc.kill()
        proc.wait()
        os.close(slave)
        os.close(master)


def measure(build, runs):
    door, first, cat, true, hwm, private, faded, cat_faded = [], [], [], [], [], [], [], []
    screen_file = tempfile.NamedTemporaryFile(prefix="quellix-bench-screen-", delete=False)
    screen_file.close()
    try:
        for _ in range(runs):
            seconds, first_byte, shown, peak, own, fade, fade_bytes = door_start(build)
            private.append(own)
            faded.append(fade)
            door.append(seconds)
            first.append(first_byte)
            hwm.append(peak)
            with open(screen_file.name, "wb") as f:
                f.write(shown)
            cat.append(cat_start(screen_file.name))
            with open(screen_file.name, "wb") as f:
                f.write(fade_bytes)
            cat_faded.append(cat_start(screen_file.name, last_fade_step))
            true.append(true_start())
        shown_bytes = len(shown)
    finally:
        os.unlink(screen_file.name)
    return {"door": door, "first": first, "cat": cat, "true": true, "hwm": hwm, "private": private,
            "faded": faded, "cat_faded": cat_faded,
            "cat_hwm": cat_memory(),
            "bytes": shown_bytes}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(latency.SOURCE, "build"))
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    r = measure(os.path.abspath(options.build), options.runs)
    print("start-up to the menu bar on the caller's terminal, %d runs; %s, %d cpus, Linux %s" % (
        options.runs, platform.machine(), os.cpu_count(), platform.release()))
    print("%-34s %10s %10s" % ("", "median ms", "best ms"))
    for label, key in (("door (UART, caller on a pty)", "door"),
                       ("door: its first byte to the caller", "first"),
                       ("ref: cat of the same %d bytes" % r["bytes"], "cat"),
                       ("door: to the menu's last fade step", "faded"),
                       ("ref: cat of the bytes until then", "cat_faded"),
                       ("ref: /bin/true start to exit", "true")):
        print("%-34s %10.1f %10.1f" % (label, statistics.median(r[key]) * 1e3, min(r[key]) * 1e3))
    print("door / cat (medians): %.1f" % (statistics.median(r["door"]) / statistics.median(r["cat"])))
    cat_hwm, cat_private = r["cat_hwm"]
    print("peak memory (VmHWM): door %d kB (max of runs %d kB), ref: cat %d kB, ratio %.1f" % (
        statistics.median(r["hwm"]), max(r["hwm"]), cat_hwm, statistics.median(r["hwm"]) / cat_hwm))
    print("private pages (what a further node adds): door %d kB, ref: cat %d kB, ratio %.1f" % (
        statistics.median(r["private"]), cat_private, statistics.median(r["private"]) / cat_private))


if __name__ == "__main__":
    main()
