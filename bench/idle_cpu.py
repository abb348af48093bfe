#!/usr/bin/python3
"""Processor share of the door while it waits for its caller.

Runs the built program in ptys (the sysop's console and, for a remote call,
the caller's line) and reads the process's user and system time from
/proc/<pid>/stat over a measuring window, for three idle states:

  menu      the menu loop waiting on its light bar (100 ms passes)
  keywait   VIEW USER waiting for the node choice (the application's key reader)
  chat      a sysop chat waiting in the door's own key wait (GetKey, with its
            busy polls and a time slice every 100 polls)

each in local mode (/F, nobody on the port) and with a remote caller on
COM1 (DOOR.SYS). The chat is measured with a remote caller only: in local
mode the application reads the keyboard itself, so the sysop's keys (F2)
are not looked at. A reference loop that polls a pty without sleeping is
measured in the same run, so the figures can be compared on the machine at
hand.

    bench/idle_cpu.py [--build DIR] [--seconds 10] [--only menu,chat] [--sides local]

Prints a table; nothing fails on a time.
"""
import argparse
import os
import platform
import pty
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

CONTROL_FILE = "\r\n".join(
    ["ARROWS=YES", "NODEPATH=", "UPDATE=50", "COLORS=00,07,14,15,11,12",
     "LINES=2", "STARTY=5", "NODEX=3"]
    + ["FILLER%d=x" % i for i in range(21)] + ["LIGHTBARY=23", ""])

DOOR_SYS = "\r\n".join(
    ["COM1:", "0", "8", "1", "38400", "Y", "Y", "Y", "Y", "JANE CALLER", "TOWN", "", "", "",
     "100", "1", "", "", "60", "GR", ""])

F2 = b"\x1bOQ"      # the sysop's F2 on an xterm-like terminal
RIGHT_CALLER = b"\x1b[C"   # an ANSI terminal's cursor right
RIGHT_CONSOLE = b"\x1bOC"  # the same key on the console (xterm keypad mode)


def clock_ticks():
    return os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """utime + stime of the process (clock-tick resolution)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / clock_ticks()


def run_seconds(pid):
    """Time on a processor in nanoseconds from the scheduler, when the kernel
    keeps it (the program is single-threaded, so the leader's figure is the
    process's); None otherwise."""
    try:
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        return None


def measure(pid, seconds, pump):
    """Shares of one core used by pid over the window (0..1): from utime +
    stime, and from the scheduler's run time when there is one."""
    start_cpu, start_run, start = cpu_seconds(pid), run_seconds(pid), time.monotonic()
    deadline = start + seconds
    while time.monotonic() < deadline:
        pump(0.1)
    end_cpu, end_run, wall = cpu_seconds(pid), run_seconds(pid), time.monotonic() - start
    precise = None
    if start_run is not None and end_run is not None:
        precise = (end_run - start_run) / wall
    return (end_cpu - start_cpu) / wall, precise


def show(label, shares, ref):
    ticks, precise = shares
    line = "%-24s %8.2f %%" % (label, ticks * 100)
    if precise is not None:
        line += " %10.3f %%" % (precise * 100)
        if ref:
            line += "   %.5f of the reference" % (precise / ref)
    print(line)
    sys.stdout.flush()


def reference(seconds):
    """A loop that polls a pty without sleeping, as a door without time
    slices would."""
    master, slave = pty.openpty()
    code = ("import select,time\n"
            "end=time.monotonic()+%f\n"
            "while time.monotonic()<end: select.select([0],[],[],0)\n" % (seconds + 2))
    proc = subprocess.Popen([sys.executable, "-c", code], stdin=slave)
    os.close(slave)
    time.sleep(0.5)
    share = measure(proc.pid, seconds, time.sleep)
    proc.wait()
    os.close(master)
    return share


def run_state(harness, state, remote, seconds):
    workdir = tempfile.mkdtemp(prefix="quellix-bench-")
    with open(os.path.join(workdir, "quellix.ctl"), "wb") as f:
        f.write(CONTROL_FILE.encode("cp437"))
    ini = "STATUS ON\r\n"
    args = ["/F", "/N2"]
    if remote:
        ini = "BBSTYPE DOORSYS\r\nSTATUS ON\r\n"
        args = ["/N2", "/P" + workdir]
        with open(os.path.join(workdir, "DOOR.SYS"), "wb") as f:
            f.write(DOOR_SYS.encode("cp437"))
    with open(os.path.join(workdir, "quellix.ini"), "wb") as f:
        f.write(ini.encode("cp437"))
    door = harness.Door(args, workdir, env={"CONCORD": workdir}, caller=remote)
    try:
        door.wait_for("ONLINE MESSAGE", timeout=15)
        if state == "keywait":
            keys = door.caller if remote else door.console
            keys.send(RIGHT_CALLER if remote else RIGHT_CONSOLE)
            door.settle(0.5)
            keys.send(b"\r")
        elif state == "chat":
            door.console.send(F2)
            door.wait_for("wants to chat", timeout=5)
        door.settle(2.0)
        if door.process.poll() is not None:
            raise RuntimeError("the door ended early:\n" + door.console.text())
        share = measure(door.process.pid, seconds, door.pump)
        if door.process.poll() is not None:
            raise RuntimeError("the door ended while measured:\n" + door.console.text())
        return share
    finally:
        door.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--only", default="menu,keywait,chat")
    parser.add_argument("--sides", default="local,remote")
    options = parser.parse_args()
    os.environ.setdefault("QUELLIX_BIN", os.path.join(options.build, "quellix"))
    import harness  # noqa: E402 (reads QUELLIX_BIN when imported)

    print("machine: %s, %d cores, Linux %s" % (platform.processor() or platform.machine(),
                                                os.cpu_count(), platform.release()))
    print("window: %.0f s per state, clock tick %d Hz" % (options.seconds, clock_ticks()))
    print("%-24s %10s %12s" % ("state", "utime+stime", "sched run"))
    ref_shares = reference(options.seconds)
    ref = ref_shares[1] if ref_shares[1] is not None else ref_shares[0]
    show("reference busy poll", ref_shares, None)
    for state in options.only.split(","):
        for side in options.sides.split(","):
            label = "%s, %s" % (state, side)
            if state == "chat" and side == "local":
                continue
            try:
                show(label, run_state(harness, state, side == "remote", options.seconds), ref)
            except Exception as error:  # report and go on with the other states
                print("%-24s   failed: %s" % (label, str(error).splitlines()[0]))
                sys.stdout.flush()


if __name__ == "__main__":
    main()
