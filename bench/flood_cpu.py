#!/usr/bin/python3
"""Processor share of the door while its caller's line floods it with bytes
that stand for no key.

A caller on a socket (QUELLIX_COM1=fd:N, DOOR.SYS) sends without pause, as
fast as the door takes them, NULs or PgUp sequences (ESC [ 5 ~), while the
door waits in one of three states:

  menu      the menu loop on its light bar (100 ms passes)
  keywait   VIEW USER waiting for the node choice (the application's key reader)
  chat      a sysop chat waiting in the door's own key wait

through the built-in UART driver, and the menu through the FOSSIL as well.
A last state has /dev/zero as the caller's line from start-up (headless).
Each state reports the share of one core the door used over the window and
the bytes a second it read (rchar of /proc/<pid>/io). The reference, measured in the
same run, is a process that takes the same flood as fast as it comes.

    bench/flood_cpu.py [--build DIR] [--seconds 5] [--only menu,keywait,chat,fossil,zero]

Prints a table; nothing fails on a time.
"""
import argparse
import os
import platform
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

from idle_cpu import CONTROL_FILE, DOOR_SYS, F2, RIGHT_CALLER, measure  # noqa: E402

FLOODS = {"NUL": b"\0", "PgUp": b"\x1b[5~"}


class Flood:
    """Sends the pattern on the socket for as long as it runs, as fast as the
    far side takes it."""

    def __init__(self, sock, pattern):
        self.sock = sock
        self.block = pattern * (65536 // len(pattern))
        self.stopped = False
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def run(self):
        self.sock.settimeout(0.05)
        while not self.stopped:
            try:
                self.sock.send(self.block)
            except socket.timeout:
                pass
            except OSError:
                return

    def stop(self):
        self.stopped = True
        self.thread.join()


def bytes_read(pid):
    """What the process has read through read() and recv() so far."""
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    return 0


def shares_and_rate(pid, seconds, pump):
    """The shares of a core over the window, and the bytes a second the
    process read meanwhile."""
    before = bytes_read(pid)
    started = time.monotonic()
    shares = measure(pid, seconds, pump)
    return shares, (bytes_read(pid) - before) / (time.monotonic() - started)


def install(fossil):
    workdir = tempfile.mkdtemp(prefix="quellix-bench-")
    files = {"quellix.ctl": CONTROL_FILE, "DOOR.SYS": DOOR_SYS,
             "quellix.ini": "BBSTYPE DOORSYS\r\nSTATUS ON\r\n" + ("FOSSIL\r\n" if fossil else "")}
    for name, text in files.items():
        with open(os.path.join(workdir, name), "wb") as f:
            f.write(text.encode("cp437"))
    return workdir


def run_state(harness, state, pattern, seconds):
    workdir = install(state == "fossil")
    near, far = socket.socketpair()
    door = harness.Door(["/N2", "/P" + workdir], workdir, pass_fds=(near.fileno(),),
                        env={"CONCORD": workdir, "QUELLIX_COM1": "fd:%d" % near.fileno()})
    near.close()
    caller = harness.Screen(far.fileno(), "cp437")
    door.extra_screens.append(caller)
    flood = None
    try:
        door.wait_for("ONLINE MESSAGE", caller, timeout=15)
        if state == "keywait":
            far.sendall(RIGHT_CALLER)
            door.settle(0.5)
            far.sendall(b"\r")
            door.settle(0.5)
        elif state == "chat":
            door.console.send(F2)
            door.wait_for("wants to chat", timeout=5)
        flood = Flood(far, pattern)
        door.settle(2.0)
        shares, rate = shares_and_rate(door.process.pid, seconds, door.pump)
        if door.process.poll() is not None:
            raise RuntimeError("the door ended while measured:\n" + door.console.text())
        return shares, rate
    finally:
        if flood is not None:
            flood.stop()
        door.kill()
        far.close()


def run_zero(build, seconds):
    """/dev/zero as the caller's line from start-up, the door headless."""
    workdir = install(False)
    env = dict(os.environ, CONCORD=workdir, QUELLIX_COM1="/dev/zero")
    process = subprocess.Popen([os.path.join(build, "quellix"), "/N2", "/P" + workdir], cwd=workdir, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(1.0)
        if process.poll() is not None:
            raise RuntimeError("the door ended at start-up")
        return shares_and_rate(process.pid, seconds, time.sleep)
    finally:
        process.kill()
        process.wait()


def reference(pattern, seconds):
    """A process that takes the flood as fast as it comes."""
    near, far = socket.socketpair()
    code = ("import os,time\n"
            "end=time.monotonic()+%f\n"
            "while time.monotonic()<end: os.read(%d, 65536)\n" % (seconds + 3, near.fileno()))
    proc = subprocess.Popen([sys.executable, "-c", code], pass_fds=(near.fileno(),))
    near.close()
    flood = Flood(far, pattern)
    try:
        time.sleep(1.0)
        return shares_and_rate(proc.pid, seconds, time.sleep)
    finally:
        flood.stop()
        proc.kill()
        proc.wait()
        far.close()


def show(label, shares, rate=None):
    ticks, precise = shares
    line = "%-22s %8.2f %%" % (label, ticks * 100)
    line += " %10.3f %%" % (precise * 100) if precise is not None else " %12s" % "-"
    if rate is not None:
        line += " %12.0f B/s" % rate
    print(line)
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--only", default="menu,keywait,chat,fossil,zero")
    options = parser.parse_args()
    options.build = os.path.abspath(options.build)
    os.environ.setdefault("QUELLIX_BIN", os.path.join(options.build, "quellix"))
    import harness  # noqa: E402 (reads QUELLIX_BIN when imported)

    print("machine: %s, %d cores, Linux %s" % (platform.processor() or platform.machine(),
                                                os.cpu_count(), platform.release()))
    print("window: %.0f s per state" % options.seconds)
    print("%-22s %10s %12s %16s" % ("state", "utime+stime", "sched run", "taken"))
    states = options.only.split(",")
    for name, pattern in FLOODS.items():
        shares, rate = reference(pattern, options.seconds)
        show("reference, %s" % name, shares, rate)
        for state in states:
            if state == "zero":
                continue
            label = "%s, %s" % (state, name)
            try:
                show(label, *run_state(harness, state, pattern, options.seconds))
            except Exception as error:  # report and go on with the other states
                print("%-22s   failed: %s" % (label, str(error).splitlines()[0]))
                sys.stdout.flush()
    if "zero" in states:
        try:
            show("zero, /dev/zero", *run_zero(options.build, options.seconds))
        except Exception as error:
            print("%-22s   failed: %s" % ("zero, /dev/zero", str(error).splitlines()[0]))


if __name__ == "__main__":
    main()
