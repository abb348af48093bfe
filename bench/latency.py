#!/usr/bin/python3
"""Keystroke-to-echo latency for a caller in the line editor.

Sets up a BBS (the simulated Concord BBS's files, written once, with a
caller on node 1; the demo's quellix.ctl listing 9 nodes), starts the built
program on node 2 with a remote caller on COM1 (a pty, DOOR.SYS), walks the
caller to ONLINE MESSAGE, node 1, and the "YAR MaiL >" line editor, and
then types: each measured key is a letter, timed from the write on the
caller's side of the line to the read that brings its echo back; a
backspace (not measured) takes the letter away again, so the line never
fills. Keys are spaced like a quick typist's (about 20 ms apart).

Against, side by side: trivial echo processes on the same kind of pty
(`cat`, and a few lines of Python that read a byte and write it back),
open for the whole run; every key to the door is followed by one key to
each of them, timed the same way, so the machine's load falls on all alike.

    bench/latency.py [--build DIR] [--keys 300] [--drivers uart,fossil,digi,uart-headless]

A driver's name with "-headless" runs the door without a terminal of its own
(standard input and output /dev/null: the sysop's console is not drawn).

Prints the median and 99th percentile of each; nothing fails on a time.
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
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

import harness  # noqa: E402  (needs pyte: use /usr/bin/python3)

DOOR_SYS = "\r\n".join(
    ["COM1:", "0", "8", "1", "38400", "Y", "Y", "Y", "Y", "JANE CALLER", "TOWN", "", "", "",
     "100", "1", "", "", "60", "GR", ""])
RIGHT = b"\x1b[C"
LEFT = b"\x1b[D"
MESSAGE = b"/MESSAGE,JOHN,3,MARY/\r\nhi\r\n/END/\r\n"
BACKSPACE = b"\x08"
MENU_BAR = "EXIT   VIEW USER   ONLINE MESSAGE"
# keyword in quellix.ini and the environment of each driver
DRIVERS = {
    "uart": ("", {}),
    "fossil": ("FOSSIL", {"QUELLIX_FOSSIL_ID": "Bench FOSSIL 5"}),
    "digi": ("DIGI", {"QUELLIX_INT14": "digi", "QUELLIX_DIGI_BOARD": "PC/Xe"}),
}
PY_ECHO = ("import os\n"
           "while True:\n"
           "    d = os.read(0, 4096)\n"
           "    if not d: break\n"
           "    os.write(1, d)\n")


def percentile(values, share):
    ordered = sorted(values)
    index = min(len(ordered) - 1, max(0, int(round(share * (len(ordered) - 1)))))
    return ordered[index]


def setup_bbs(build, driver):
    """A directory with a BBS: nodes.dat with callers, quellix.ctl, ini, DOOR.SYS."""
    directory = tempfile.mkdtemp(prefix="quellix-bench-")
    sim = os.path.join(build, "tools", "concord-sim", "concord-sim")
    subprocess.run([sim, "--dir", os.path.join(directory, "CONCORD"), "--nodes", "9", "--seed", "5",
                    "--door-node", "1", "--once"], check=True)
    for name in ("quellix.ctl", "WHO.ANS"):
        shutil.copy(os.path.join(SOURCE, "demo", name), directory)
    keyword, _ = DRIVERS[driver]
    lines = ["BBSTYPE DOORSYS", "STATUS ON"] + ([keyword] if keyword else [])
    with open(os.path.join(directory, "quellix.ini"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())
    with open(os.path.join(directory, "DOOR.SYS"), "wb") as f:
        f.write(DOOR_SYS.encode())
    return directory


class HeadlessDoor(harness.Door):
    """The door with a caller on a pty and no terminal of its own (its
    standard input and output are /dev/null, so the console stays
    headless): what the echo costs without the sysop's screen."""

    def __init__(self, args, cwd, env, program=None):
        self.extra_screens = []
        self.console = None
        master, slave = pty.openpty()
        harness.make_raw(master)
        harness.make_raw(slave)
        child_env = dict(os.environ, **env)
        child_env["QUELLIX_COM1"] = os.ttyname(slave)
        self.caller_slave = slave
        self.caller = harness.Screen(master, "cp437")
        self.process = subprocess.Popen(
            [program or harness.QUELLIX] + list(args), cwd=cwd, env=child_env, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)


def start_door(build, directory, driver, headless=False):
    harness.QUELLIX = os.path.join(build, "quellix")
    env = {"CONCORD": "C:\\CONCORD\\", "QUELLIX_DRIVE_C": directory}
    env.update(DRIVERS[driver][1])
    if headless:
        return HeadlessDoor(["/N2", "/P" + directory], directory, env)
    return harness.Door(["/N2", "/P" + directory], directory, env=env, caller=True)


class Line:
    """One line whose echo is timed: the fd keys go to, the other fds read
    with it (the door's console), and what every byte read is fed to."""

    def __init__(self, fd, others=(), feed=None):
        self.fd = fd
        self.fds = [fd] + list(others)
        self.feed = feed
        self.times = []
        self.lost = 0

    def drain(self, quiet=0.0):
        """Reads whatever comes until the line stays quiet for `quiet` s."""
        while True:
            ready, _, _ = select.select(self.fds, [], [], quiet)
            if not ready:
                return
            for fd in ready:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    return
                if not data:
                    return
                if self.feed:
                    self.feed(fd, data)

    def drain_for(self, seconds):
        """Reads whatever comes for `seconds` s (the menu's arrows never
        leave the line quiet for long)."""
        until = time.perf_counter() + seconds
        while True:
            left = until - time.perf_counter()
            if left <= 0:
                return
            ready, _, _ = select.select(self.fds, [], [], left)
            for fd in ready:
                data = os.read(fd, 65536)
                if self.feed:
                    self.feed(fd, data)

    def key(self, gap=0.02, timeout=2.0, key=b"x", expect=None, undo=BACKSPACE, times=None):
        """Times one key until `expect` (its echo by default) is read back
        (the bytes read are fed after the time is taken); then `undo`, whose
        echo is drained unmeasured, and `gap` s of quiet. The time goes to
        `times` (self.times by default)."""
        expect = expect or key
        self.drain()
        start = time.perf_counter()
        os.write(self.fd, key)
        got = False
        seen = b""
        while not got and time.perf_counter() - start < timeout:
            ready, _, _ = select.select(self.fds, [], [], timeout)
            now = time.perf_counter()
            chunks = [(fd, os.read(fd, 65536)) for fd in ready]
            for fd, data in chunks:
                if fd == self.fd:
                    seen += data
                    got = got or expect in seen
                if self.feed:
                    self.feed(fd, data)
        if got:
            (self.times if times is None else times).append(now - start)
        else:
            self.lost += 1
        if undo:
            os.write(self.fd, undo)
            self.drain(gap)
        else:
            self.drain_for(gap)


class Echo:
    """A trivial echo process on a raw pty, the reference."""

    def __init__(self, command):
        master, slave = pty.openpty()
        harness.make_raw(master)
        harness.make_raw(slave)
        self.proc = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL)
        os.close(slave)
        self.line = Line(master)

    def close(self):
        self.proc.kill()
        self.proc.wait()
        os.close(self.line.fd)


def door_echo(build, driver, keys, references=(), headless=False):
    """Times keys in the door's line editor, alternating key by key with
    the reference lines. Returns (the door's Line, VmHWM kB at the end)."""
    directory = setup_bbs(build, driver)
    door = start_door(build, directory, driver, headless)
    try:
        door.wait_for(MENU_BAR, door.caller, timeout=20)
        door.settle(0.5)
        for key in (RIGHT, RIGHT, b"\r"):  # the light bar to ONLINE MESSAGE
            door.caller.send(key)
            door.settle(0.3)
        door.wait_for("Choose a node to message", door.caller)
        door.caller.send(b"\r")  # node 1, where a caller is
        door.wait_for("YAR MaiL >", door.caller)
        door.settle(0.5)
        screens = {s.fd: s for s in door.screens()}
        line = Line(door.caller.fd, [s.fd for s in door.screens() if s is not door.caller],
                    feed=lambda fd, data: screens[fd].feed(data))
        for _ in range(keys):
            line.key()
            for reference in references:
                reference.key()
                line.drain()  # what the door wrote meanwhile (its status line)
        # The echoes timed were the editor's: a letter shows at the editor's
        # first column (12) and a backspace takes it away again.
        row = next(r for r in range(1, 26) if "YAR MaiL >" in door.caller.row(r))
        for key, shown in ((b"x", "x"), (BACKSPACE, " ")):
            door.caller.send(key)
            door.settle(0.3)
            if door.caller.row(row)[11] != shown:
                raise RuntimeError("the line editor did not echo:\n" + door.caller.text())
        return line, vm_hwm(door.process.pid)
    finally:
        door.kill()
        shutil.rmtree(directory, ignore_errors=True)


def menu_and_message(builds, keys, messages, driver="uart"):
    """The light bar and the message look, door by door in turn: for each
    build (label: build directory) a door on its own BBS; round by round
    each door gets a cursor key pair (right, then left back), a keypad
    key pair ("6", "4") and, every few rounds, a message file, and a cat
    echo gets one key between doors. A key is timed from its write to the
    read that brings the moved bar's item; a message from the close of its
    file in NODEPATH to the read that shows its heading. Keys are spaced
    20 to 130 ms apart at random, so that they fall anywhere in the menu's
    100 ms pass.

    Returns {label: {"cursor": [s], "plain": [s], "message": [s]}}."""
    import random
    rng = random.Random(5)
    doors, results, dirs = {}, {}, []
    cat = Echo(["cat"])
    try:
        for label, build in builds.items():
            directory = setup_bbs(build, driver)
            dirs.append(directory)
            door = start_door(build, directory, driver)
            doors[label] = (door, directory)
            results[label] = {"cursor": [], "plain": [], "message": []}
        for label, (door, _) in doors.items():
            door.wait_for(MENU_BAR, door.caller, timeout=20)
            door.settle(1.0)  # the menu bar's fade
        lines = {}
        for label, (door, _) in doors.items():
            screens = {sc.fd: sc for sc in door.screens()}
            lines[label] = Line(door.caller.fd, [sc.fd for sc in door.screens() if sc is not door.caller],
                                feed=lambda fd, data, screens=screens: screens[fd].feed(data))
        results["ref: cat"] = {"cursor": cat.line.times}
        every = max(1, keys // max(1, messages))
        for round_ in range(keys):
            for label, (door, directory) in doors.items():
                line = lines[label]
                for kind, (right, left) in (("cursor", (RIGHT, LEFT)), ("plain", (b"6", b"4"))):
                    for key, shown in ((right, b"VIEW USER"), (left, b"EXIT")):
                        line.key(gap=0.02 + rng.random() * 0.11, key=key, expect=shown, undo=None,
                                 times=results[label][kind])
                cat.line.key(gap=0.0, undo=None)
                if round_ % every == every - 1:
                    results[label]["message"].append(message_time(door, line, directory))
    finally:
        cat.close()
        for door, _ in doors.values():
            door.kill()
        for directory in dirs:
            shutil.rmtree(directory, ignore_errors=True)
    return results


def message_time(door, line, directory, timeout=5.0):
    """Puts a message for node 2 in NODEPATH and times it to its heading on
    the caller's screen; then Enter closes it and the menu bar is back."""
    line.drain()
    path = os.path.join(directory, "CONCORD", "TOLINE.2")
    with open(path, "wb") as f:
        f.write(MESSAGE)
    start = time.perf_counter()
    shown = None
    while shown is None and time.perf_counter() - start < timeout:
        ready, _, _ = select.select(line.fds, [], [], timeout)
        now = time.perf_counter()
        for fd in ready:
            line.feed(fd, os.read(fd, 65536))
        if door.caller.row(1).startswith("Online message from"):
            shown = now - start
    door.caller.send(b"\r")
    door.wait_for(MENU_BAR, door.caller, timeout=10)
    door.settle(1.0)
    return shown if shown is not None else float("nan")


def vm_hwm(pid):
    """Peak resident set (kB) of a running process."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return None


def measure(build, keys, drivers):
    """Times keys through the door with each driver; every door key is
    followed by one key to each reference echo, so the references are
    measured side by side with the door all along.

    Returns {label: (times, lost)} and {driver: VmHWM kB of the node after
    its keys}."""
    results = {}
    peaks = {}
    references = {"ref: cat": Echo(["cat"]),
                  "ref: python echo": Echo(["/usr/bin/python3", "-c", PY_ECHO])}
    try:
        time.sleep(0.2)
        for driver in drivers:
            headless = driver.endswith("-headless")
            line, peaks[driver] = door_echo(build, driver.replace("-headless", ""), keys,
                                            [r.line for r in references.values()], headless)
            results["door: " + driver] = (line.times, line.lost)
    finally:
        for reference in references.values():
            reference.close()
    for label, reference in references.items():
        results[label] = (reference.line.times, reference.line.lost)
    return results, peaks


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--keys", type=int, default=300)
    parser.add_argument("--drivers", default="uart,fossil,digi,uart-headless")
    parser.add_argument("--menu", action="store_true",
                        help="time the light bar and the message look instead of the line editor")
    parser.add_argument("--before", help="with --menu: a build of the door before, run side by side")
    parser.add_argument("--messages", type=int, default=20, help="with --menu: messages a door")
    options = parser.parse_args()
    if options.menu:
        builds = {"door": os.path.abspath(options.build)}
        if options.before:
            builds["door before"] = os.path.abspath(options.before)
        results = menu_and_message(builds, options.keys, options.messages)
        print("light bar and message latency, %d rounds; machine: %s, %d cpus, Linux %s, load %s" % (
            options.keys, platform.machine(), os.cpu_count(), platform.release(),
            " ".join("%.1f" % x for x in os.getloadavg())))
        print("%-28s %6s %10s %10s %10s %10s" % ("", "n", "median ms", "p90 ms", "min ms", "max ms"))
        for label, kinds in results.items():
            for kind, times in kinds.items():
                times = [t for t in times if t == t]
                if times:
                    print("%-28s %6d %10.2f %10.2f %10.2f %10.2f" % (
                        "%s, %s" % (label, kind), len(times), statistics.median(times) * 1e3,
                        percentile(times, 0.9) * 1e3, min(times) * 1e3, max(times) * 1e3))
        return
    results, peaks = measure(os.path.abspath(options.build), options.keys, options.drivers.split(","))
    print("keystroke-to-echo latency, %d keys a driver; machine: %s, %d cpus, Linux %s" % (
        options.keys, platform.machine(), os.cpu_count(), platform.release()))
    print("%-20s %12s %12s %12s %6s" % ("", "median us", "p99 us", "max us", "lost"))
    cat_median = statistics.median(results["ref: cat"][0])
    for label, (times, lost) in results.items():
        if not times:
            print("%-20s   no echo came back" % label)
            continue
        print("%-20s %12.0f %12.0f %12.0f %6d" % (label, statistics.median(times) * 1e6,
                                                  percentile(times, 0.99) * 1e6, max(times) * 1e6, lost))
    for label, (times, _) in results.items():
        if label.startswith("door") and times:
            print("%s / ref: cat (medians): %.1f" % (label, statistics.median(times) / cat_median))
    for driver, peak in peaks.items():
        print("peak memory (VmHWM) of the node after its keys, %s: %d kB" % (driver, peak))


if __name__ == "__main__":
    main()
