#!/usr/bin/python3
"""Processor time and read calls of VIEW USER with a large user base.

Sets up a BBS as latency.py does and replaces its userinfo.dat by one of
--users users (300-byte records, 30 MB for 100 000 users; the BBS's own
callers come last, so the search reads the whole file), then starts the
built door on node 2 with a caller on COM1 (a pty). The caller opens VIEW
USER and, --runs times, the profile of node 1's caller; the door's processor
time (the scheduler's run time) and its read calls (syscr of /proc/<pid>/io)
are taken from the Enter to the profile's last line on the caller's screen.
The same with the BBS's own user base (18 users) is the cost of the
profile's frame, so the difference is the search. Against: cat reading the
same file to /dev/null (processor time of the child), the floor for reading
it. Two user bases blown up, sparse, with nobody after the header (1.99 GiB
and 4.5 GiB) show what a search costs at its bound. With --compare BIN
another build of the door runs every case too.

    bench/view_user.py [--build DIR] [--users 100000] [--runs 5] [--compare BIN]

Prints a table; nothing fails on a time.
"""
import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
sys.path.insert(0, HERE)

import idle_cpu  # noqa: E402
import latency  # noqa: E402  (the BBS it sets up; imports the harness, needs pyte)

RECORD = 300
HEADER = 510
LAST_LINE = "Birtdate  :"


def sim_users(path):
    """The simulated BBS's own user records, cut to RECORD bytes."""
    with open(path, "rb") as f:
        data = f.read()
    size = int.from_bytes(data[8:10], "little")
    return [data[i:i + RECORD] for i in range(HEADER, len(data) - size + 1, size)]


def write_users(path, filler, sparse_size=None):
    """userinfo.dat of `filler` made-up users and then the BBS's own; or,
    with sparse_size, a header and nothing else in a sparse file of that size."""
    own = sim_users(path)
    header = bytearray(HEADER)
    header[8:10] = RECORD.to_bytes(2, "little")
    with open(path, "wb") as f:
        f.write(header)
        if sparse_size is not None:
            f.truncate(sparse_size)
            return
        for i in range(filler):
            record = bytearray(RECORD)
            name = b"FILLER USER %06d" % i
            record[4] = len(name)
            record[5:5 + len(name)] = name
            f.write(record)
        for record in own:
            f.write(record)


def read_calls(pid):
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            if line.startswith("syscr:"):
                return int(line.split()[1])
    return 0


def profiles(build, program, directory, runs):
    """(processor seconds, read calls, name shown) for each profile shown."""
    latency.harness.QUELLIX = os.path.join(build, "quellix")
    env = {"CONCORD": "C:\\CONCORD\\", "QUELLIX_DRIVE_C": directory}
    door = latency.harness.Door(["/N2", "/P" + directory], directory, env=env, caller=True, program=program)
    results = []
    try:
        door.wait_for(latency.MENU_BAR, door.caller, timeout=30)
        door.settle(0.5)
        door.caller.send(latency.RIGHT)
        door.settle(0.3)
        door.caller.send(b"\r")
        door.settle(1.0)
        pid = door.process.pid
        for _ in range(runs):
            cpu, calls = idle_cpu.run_seconds(pid), read_calls(pid)
            door.caller.send(b"\r")
            door.wait_for(LAST_LINE, door.caller, timeout=120)
            shown = [line for line in door.caller.text().splitlines() if "Name      :" in line]
            name = shown[0].split(":", 1)[1].split("\u2502")[0].strip() if shown else "?"
            results.append((idle_cpu.run_seconds(pid) - cpu, read_calls(pid) - calls, name))
            door.caller.send(b" ")  # closes the profile
            deadline = time.time() + 10
            while LAST_LINE in door.caller.text() and time.time() < deadline:
                door.pump(0.05)
            door.settle(1.0)
        return results
    finally:
        door.kill()


def cat_seconds(path):
    """Processor time of cat reading the file to /dev/null."""
    child = subprocess.Popen(["cat", path], stdout=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    child.returncode = 0
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--users", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--compare", help="another build of the door, measured beside it")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    programs = [("", os.path.join(build, "quellix"))]
    if options.compare:
        programs.append((" [compared]", os.path.abspath(options.compare)))

    print("machine: %s, %d cores, Linux %s" % (platform.processor() or platform.machine(),
                                                os.cpu_count(), platform.release()))
    print("%-44s %11s %10s %10s  %s" % ("user base", "profile ms", "search ms", "read calls", "name shown"))
    directory = latency.setup_bbs(build, "uart")
    users = os.path.join(directory, "CONCORD", "userinfo.dat")
    own = len(sim_users(users))
    cases = [("%d users (the BBS's own)" % own, 0, None, options.runs),
             ("%d users, %.1f MB" % (options.users + own, (HEADER + (options.users + own) * RECORD) / 1e6),
              options.users, None, options.runs),
             ("1.99 GiB, sparse, nobody in it", 0, int(1.99 * 2**30), 1),
             ("4.5 GiB, sparse, nobody in it", 0, 9 * 2**29, 1)]
    sim_copy = users + ".sim"
    shutil.copy(users, sim_copy)
    try:
        frame = {}
        for label, filler, sparse, runs in cases:
            shutil.copy(sim_copy, users)
            write_users(users, filler, sparse)
            for suffix, program in programs:
                results = profiles(build, program, directory, runs)
                cpu = statistics.median(r[0] for r in results) * 1000
                calls = statistics.median(r[1] for r in results)
                frame.setdefault(suffix, cpu)
                print("%-44s %11.1f %10.1f %10d  %s" % (label + suffix, cpu, cpu - frame[suffix], calls,
                                                          results[-1][2]))
                sys.stdout.flush()
            if sparse is None and filler:
                print("%-44s %11s %10.1f" % ("  reference: cat of the same file", "",
                                             statistics.median(cat_seconds(users) for _ in range(5)) * 1000))
    finally:
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
