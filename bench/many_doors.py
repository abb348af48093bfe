#!/usr/bin/python3
"""Many doors at once on one BBS: total processor share, private memory and
message latency, every node busy.

Sets up one BBS of N nodes (the simulated Concord BBS, kept running and
changing every 2 s, each node's caller pinned in this door; where the
simulator holds fewer nodes, it simulates those it holds and says so) and starts the
built door on every node 1..N at once, each with a caller on its own pty
and no terminal of its own, all in one door directory (the demo's
quellix.ctl, LINES=9: the list shows the first nine nodes, however many
there are), each with its own drop file and so its own presence file. Once
every menu is up and has settled, a window of --seconds takes the doors'
utime + stime together and their private memory (Private_Clean +
Private_Dirty of smaps_rollup: what each node adds, libraries shared);
then messages go to doors across the range one at a time, each timed from
the close of its file in NODEPATH to its heading on the caller's screen.
The callers' ptys are read all along (epoll, 64 KiB reads).

    bench/many_doors.py [--build DIR] [--doors 10,20,100] [--seconds 10] [--messages 10]
                        [--compare BUILD]

With --compare another build (the door before a change) runs each count
right after, on the same kind of BBS. Prints a table; nothing fails on a time.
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
sys.path.insert(0, HERE)

import harness  # noqa: E402  (needs pyte: use /usr/bin/python3)
import idle_cpu  # noqa: E402
import latency  # noqa: E402


def private_kb(pid):
    total = 0
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                total += int(line.split()[1])
    return total


class Doors:
    """N doors on one BBS, their callers' ptys read through one epoll."""

    def __init__(self, build, count):
        self.directory = tempfile.mkdtemp(prefix="quellix-many-")
        bbs = os.path.join(self.directory, "CONCORD")
        sim = os.path.join(build, "tools", "concord-sim", "concord-sim")
        # A simulator that holds fewer nodes than there are doors simulates
        # as many as it holds; the doors past them run all the same.
        for nodes in (count, 9):
            pins = [arg for n in range(1, nodes + 1) for arg in ("--door-node", str(n))]
            sim_args = [sim, "--dir", bbs, "--nodes", str(nodes)] + pins
            if subprocess.run(sim_args + ["--seed", "5", "--once"], stderr=subprocess.DEVNULL).returncode == 0:
                break
        self.simulated = nodes
        self.sim = subprocess.Popen(sim_args + ["--seed", "6", "--interval", "2"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for name in ("quellix.ctl", "WHO.ANS"):
            shutil.copy(os.path.join(SOURCE, "demo", name), self.directory)
        with open(os.path.join(self.directory, "quellix.ini"), "wb") as f:
            f.write(b"BBSTYPE DOORSYS\r\nSTATUS ON\r\n")
        env = dict(os.environ, CONCORD="C:\\CONCORD\\", QUELLIX_DRIVE_C=self.directory)
        self.epoll = select.epoll()
        self.screens, self.processes, self.fds, self.slaves = {}, {}, {}, []
        for node in range(1, count + 1):
            drop = os.path.join(self.directory, "drop%d" % node)
            os.mkdir(drop)
            with open(os.path.join(drop, "DOOR.SYS"), "wb") as f:
                f.write(latency.DOOR_SYS.encode())
            master, slave = pty.openpty()
            harness.make_raw(master)
            harness.make_raw(slave)
            env["QUELLIX_COM1"] = os.ttyname(slave)
            self.processes[node] = subprocess.Popen(
                [os.path.join(build, "quellix"), "/N%d" % node, "/P" + drop], cwd=self.directory, env=env,
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True)
            self.slaves.append(slave)  # held open: a pty whose slave all closed reads as hung up
            self.screens[node] = harness.Screen(master, "cp437")
            self.fds[master] = node
            self.epoll.register(master, select.EPOLLIN)

    def pump(self, seconds):
        until = time.perf_counter() + seconds
        while True:
            left = until - time.perf_counter()
            if left <= 0:
                return
            for fd, _ in self.epoll.poll(left):
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    data = b""
                if data:
                    self.screens[self.fds[fd]].feed(data)
                else:
                    self.epoll.unregister(fd)

    def wait_for_menus(self, timeout=120):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump(0.2)
            if all(latency.MENU_BAR in s.text() for s in self.screens.values()):
                return
        missing = [n for n, s in self.screens.items() if latency.MENU_BAR not in s.text()]
        raise RuntimeError("no menu on nodes %s" % missing)

    def message(self, node, timeout=5.0):
        path = os.path.join(self.directory, "CONCORD", "TOLINE.%d" % node)
        screen = self.screens[node]
        with open(path, "wb") as f:
            f.write(latency.MESSAGE)
        start = time.perf_counter()
        shown = None
        while shown is None and time.perf_counter() - start < timeout:
            self.pump(0.001)
            if screen.row(1).startswith("Online message from"):
                shown = time.perf_counter() - start
        os.write(screen.fd, b"\r")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and latency.MENU_BAR not in screen.text():
            self.pump(0.05)
        return shown

    def close(self):
        self.sim.kill()
        self.sim.wait()
        for process in self.processes.values():
            process.kill()
        for process in self.processes.values():
            process.wait()
        for fd in [s.fd for s in self.screens.values()] + self.slaves:
            os.close(fd)
        shutil.rmtree(self.directory, ignore_errors=True)


def measure(build, count, seconds, messages):
    doors = Doors(build, count)
    try:
        doors.wait_for_menus()
        doors.pump(3.0)  # the fades and the first refreshes
        pids = [p.pid for p in doors.processes.values()]
        before = sum(idle_cpu.cpu_seconds(pid) for pid in pids)
        start = time.monotonic()
        doors.pump(seconds)
        share = (sum(idle_cpu.cpu_seconds(pid) for pid in pids) - before) / (time.monotonic() - start)
        private = sum(private_kb(pid) for pid in pids)
        nodes = sorted({1 + (count - 1) * i // max(1, messages - 1) for i in range(messages)})
        times = [doors.message(node) for node in nodes]
        lost = sum(1 for t in times if t is None)
        times = [t for t in times if t is not None]
        return share, private, times, lost, doors.simulated
    finally:
        doors.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--doors", default="10,20,100")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--messages", type=int, default=10)
    parser.add_argument("--compare", help="another build of the door, measured right after")
    options = parser.parse_args()
    builds = [("door", os.path.abspath(options.build))]
    if options.compare:
        builds.append(("door before", os.path.abspath(options.compare)))
    print("machine: %s, %d cores, Linux %s, load %s; window %.0f s" % (
        platform.processor() or platform.machine(), os.cpu_count(), platform.release(),
        " ".join("%.1f" % x for x in os.getloadavg()), options.seconds))
    print("%-18s %6s %14s %14s %16s %12s %6s" % ("", "doors", "CPU % of core", "private MB",
                                                "message med ms", "max ms", "lost"))
    for count in (int(c) for c in options.doors.split(",")):
        for label, build in builds:
            share, private, times, lost, simulated = measure(build, count, options.seconds, options.messages)
            print("%-18s %6d %14.2f %14.1f %16.1f %12.1f %6d" % (
                label, count, share * 100, private / 1024, statistics.median(times) * 1e3 if times else 0,
                max(times) * 1e3 if times else 0, lost) + (
                "   (the simulator holds %d nodes)" % simulated if simulated < count else ""))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
