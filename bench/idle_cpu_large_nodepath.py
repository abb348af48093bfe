#!/usr/bin/python3
"""Processor share of the idle door when its NODEPATH holds many files.

The menu loop looks for this node's message file (TOLINE.N) in NODEPATH
every 0.9 s. The directory here holds --files empty files (200 000 by
default) and no message: the door must not read the whole directory at each
look. Measured as bench/idle_cpu.py measures the menu state (local mode,
/F), beside the same door with an empty NODEPATH.

    bench/idle_cpu_large_nodepath.py [--build DIR] [--seconds 20] [--files 200000]

Prints a table; nothing fails on a time.
"""
import argparse
import os
import platform
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
sys.path.insert(0, HERE)

import idle_cpu  # noqa: E402


def control_file(nodepath):
    return "\r\n".join(
        ["ARROWS=YES", "NODEPATH=" + nodepath, "UPDATE=50", "COLORS=00,07,14,15,11,12",
         "LINES=2", "STARTY=5", "NODEX=3"]
        + ["FILLER%d=x" % i for i in range(21)] + ["LIGHTBARY=23", ""])


def run_menu(harness, files, seconds):
    workdir = tempfile.mkdtemp(prefix="quellix-bench-")
    try:
        nodepath = os.path.join(workdir, "nodes")
        os.mkdir(nodepath)
        for i in range(files):
            open(os.path.join(nodepath, "F%07d.DAT" % i), "wb").close()
        with open(os.path.join(workdir, "quellix.ctl"), "wb") as f:
            f.write(control_file(nodepath + "/").encode("cp437"))
        with open(os.path.join(workdir, "quellix.ini"), "wb") as f:
            f.write(b"STATUS ON\r\n")
        door = harness.Door(["/F", "/N2"], workdir, env={"CONCORD": workdir})
        try:
            door.wait_for("ONLINE MESSAGE", timeout=30)
            # Past the first looks and list refreshes, made while the directory
            # was new (a directory changed in the last seconds is read again).
            door.settle(12.0)
            share = idle_cpu.measure(door.process.pid, seconds, door.pump)
            if door.process.poll() is not None:
                raise RuntimeError("the door ended while measured:\n" + door.console.text())
            return share
        finally:
            door.kill()
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--files", type=int, default=200000)
    options = parser.parse_args()
    os.environ.setdefault("QUELLIX_BIN", os.path.join(options.build, "quellix"))
    import harness  # noqa: E402 (reads QUELLIX_BIN when imported)

    print("machine: %s, %d cores, Linux %s" % (platform.processor() or platform.machine(),
                                                os.cpu_count(), platform.release()))
    print("window: %.0f s per state, clock tick %d Hz" % (options.seconds, idle_cpu.clock_ticks()))
    print("%-24s %10s %12s" % ("state", "utime+stime", "sched run"))
    for files in (0, options.files):
        idle_cpu.show("menu, %d files" % files, run_menu(harness, files, options.seconds), None)


if __name__ == "__main__":
    main()
