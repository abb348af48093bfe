#!/usr/bin/python3
"""The list refresh and the idle output of the built door, on a BBS where nothing changes.

Sets up the BBS as latency.py does (the simulated Concord BBS's files,
written once: nine busy nodes that stay as they are; the demo's
quellix.ctl; DOOR.SYS for COM1 at 38400 bps), starts the built door on
node 2 with its caller on a pty (built-in UART driver) and the sysop's
console on a second pty, waits for the menu, lets it settle, and then
watches a window, in three layouts of the same quellix.ctl:

  UPDATE=2   a refresh every other 100 ms tick (5 a second)
  UPDATE=65000  no refresh in the window
  demo       the demo's UPDATE=50, as a sysop would run it

One refresh is the difference between the first two over the refreshes in
the window: processor time (the scheduler's run time), system calls
(`strace -c` attached for a window of its own) and bytes to the caller.
The demo's layout gives the idle output a second on the caller's line and
on the console's terminal: what the arrows and the refresh send together.
--compare BUILD runs a second build (the door before) the same way, right
after each layout.

    bench/refresh_idle.py [--build DIR] [--compare BUILD] [--seconds 20] [--no-strace]

Prints a table; nothing fails on a time.
"""
import argparse
import os
import platform
import re
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import latency  # noqa: E402  (the BBS and the door as its bench starts them; needs pyte)

TICK_S = 0.1
LAYOUTS = {"UPDATE=2": "2", "UPDATE=65000": "65000", "demo": None}


def run_seconds(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0]) / 1e9


def with_update(directory, update):
    path = os.path.join(directory, "quellix.ctl")
    with open(path, "rb") as f:
        ctl = f.read()
    if update is not None:
        ctl = re.sub(rb"(?m)^UPDATE=\d+", b"UPDATE=" + update.encode(), ctl)
    with open(path, "wb") as f:
        f.write(ctl)


def system_calls(pid, seconds, door):
    """Calls the door makes in the window, counted by strace attached to it."""
    out = tempfile.mktemp(prefix="quellix-strace-")
    tracer = subprocess.Popen(["strace", "-c", "-o", out, "-p", str(pid)], stderr=subprocess.DEVNULL)
    door.settle(0.5)  # strace attaches
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        door.pump(0.05)
    tracer.send_signal(signal.SIGINT)
    tracer.wait()
    window = time.monotonic() - start
    with open(out) as f:
        total = [line for line in f if line.rstrip().endswith(" total")]
    os.unlink(out)
    calls = int(total[-1].split()[3]) if total else 0
    return calls / window


def measure(build, program, layout, seconds, use_strace):
    directory = latency.setup_bbs(build, "uart")
    with_update(directory, LAYOUTS[layout])
    door = latency.start_door(os.path.dirname(program) if program else build, directory, "uart")
    try:
        door.wait_for(latency.MENU_BAR, screen=door.caller, timeout=15)
        door.settle(2.0)
        pid = door.process.pid
        caller0, console0 = len(door.caller.raw), len(door.console.raw)
        run0, start = run_seconds(pid), time.monotonic()
        while time.monotonic() - start < seconds:
            door.pump(0.05)
        wall = time.monotonic() - start
        result = {
            "cpu": (run_seconds(pid) - run0) / wall,
            "caller": (len(door.caller.raw) - caller0) / wall,
            "console": (len(door.console.raw) - console0) / wall,
        }
        if use_strace:
            result["calls"] = system_calls(pid, seconds, door)
        if door.process.poll() is not None:
            raise RuntimeError("the door ended while measured")
        return result
    finally:
        door.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(latency.SOURCE, "build"))
    parser.add_argument("--compare", help="a second build directory: the door before")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--no-strace", action="store_true")
    options = parser.parse_args()
    options.build = os.path.abspath(options.build)
    doors = [("door", None)]
    if options.compare:
        doors.append(("door before", os.path.join(os.path.abspath(options.compare), "quellix")))
    print("machine: %s, %d cores, Linux %s, load %s" % (
        platform.processor() or platform.machine(), os.cpu_count(), platform.release(),
        " ".join("%.1f" % x for x in os.getloadavg())))
    figures = {}
    for layout in LAYOUTS:
        for name, program in doors:
            figures[name, layout] = measure(options.build, program, layout, options.seconds,
                                            not options.no_strace)
            print("%-12s %-9s %s" % (name, layout, " ".join(
                "%s=%.5g" % item for item in sorted(figures[name, layout].items()))))
            sys.stdout.flush()
    refreshes = 1 / (2 * TICK_S)  # a second, at UPDATE=2
    print()
    print("| figure | " + " | ".join(name for name, _ in doors) + " |")
    print("|---|" + "---|" * len(doors))

    def row(label, value):
        print("| %s | %s |" % (label, " | ".join(value(name) for name, _ in doors)))

    def per_refresh(name, key):
        return (figures[name, "UPDATE=2"][key] - figures[name, "UPDATE=65000"][key]) / refreshes

    row("one refresh, nothing changed: processor time", lambda n: "%.3f ms" % (per_refresh(n, "cpu") * 1000))
    if not options.no_strace:
        row("one refresh, nothing changed: system calls", lambda n: "%d" % round(per_refresh(n, "calls")))
    row("one refresh, nothing changed: bytes to the caller", lambda n: "%d" % round(per_refresh(n, "caller")))
    row("idle, no refresh (UPDATE=65000): bytes a second to the caller", lambda n: "%.0f" % figures[n, "UPDATE=65000"]["caller"])
    row("idle, demo (UPDATE=50): bytes a second to the caller", lambda n: "%.0f" % figures[n, "demo"]["caller"])
    row("idle, demo: bytes a second to the console's terminal", lambda n: "%.0f" % figures[n, "demo"]["console"])
    row("idle, demo: processor share", lambda n: "%.3f %%" % (figures[n, "demo"]["cpu"] * 100))
    if not options.no_strace:
        row("idle, demo: system calls a second", lambda n: "%.0f" % figures[n, "demo"]["calls"])


if __name__ == "__main__":
    main()
