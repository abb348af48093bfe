#!/usr/bin/python3
"""File system calls of an idle door: the caller in the menu, nothing changing.

Sets up the BBS of latency.py (the simulated Concord BBS's files, 9 nodes,
the demo's quellix.ctl with NODEPATH=C:\\CONCORD\\, DOOR.SYS), starts the
built door on node 2 with its caller on a pty behind COM1, waits for the
menu bar on the caller's screen and 2 s more, then attaches strace to the
door for the window:

    strace -C -f -y -qq -o LOG -p PID

(-C: the -c summary and the calls themselves; -y names each descriptor's
file, so a read of the caller's pty is told from a read of nodes.dat).
File system calls are the calls that name a path (opens, stats, links,
renames, watches) and the calls on a descriptor of a file or directory
(fstat, read, lseek, flock, getdents64, close); calls on the ptys, pipes,
sockets and the watch's own descriptor are the door's lines and wait, not
the file system's.

    bench/idle_calls.py [--build DIR] [--seconds 30] [--log FILE]

Prints the file system calls a second, by call and by file, and the -c
summary of every call; nothing fails on a count.
"""
import argparse
import collections
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import latency  # noqa: E402  (the BBS and the door as the line-editor bench starts them)

PATH_CALLS = {"open", "openat", "openat2", "stat", "lstat", "newfstatat", "statx", "access", "faccessat",
              "faccessat2", "readlink", "readlinkat", "unlink", "unlinkat", "link", "linkat", "rename",
              "renameat", "renameat2", "mkdir", "mkdirat", "inotify_add_watch", "utimensat", "chdir"}
DESCRIPTOR_CALLS = {"fstat", "read", "pread64", "write", "pwrite64", "lseek", "flock", "getdents64",
                    "close", "ftruncate", "fsync", "fdatasync", "fcntl"}
NOT_FILES = ("/dev/pts/", "/dev/ptmx", "/dev/tty", "pipe:", "socket:", "anon_inode:", "/dev/null")
LINE = re.compile(r"^(?:\d+\s+)?(\w+)\((.*)$")


def classify(line):
    """(call, file) for a file system call in a strace line, else None."""
    match = LINE.match(line)
    if not match:
        return None
    call, rest = match.groups()
    if call in PATH_CALLS:
        paths = re.findall(r'"([^"]*)"', rest)
        if paths and paths[0]:
            return call, paths[0]
        at = re.match(r"\d+<([^>]*)>", rest)  # fstat as newfstatat(fd, "", AT_EMPTY_PATH)
        return call, (at.group(1) if at else "?")
    if call in DESCRIPTOR_CALLS:
        named = re.match(r"\d+<([^>]*)>", rest)
        if not named or named.group(1).startswith(NOT_FILES):
            return None
        return call, named.group(1)
    return None


def measure(build, seconds, log):
    directory = latency.setup_bbs(build, "uart")
    door = latency.start_door(build, directory, "uart")
    try:
        door.wait_for(latency.MENU_BAR, door.caller, timeout=20)
        door.settle(2.0)
        tracer = subprocess.Popen(["strace", "-C", "-f", "-y", "-qq", "-o", log, "-p", str(door.process.pid)])
        door.settle(0.5)  # strace attaches
        start = time.monotonic()
        door.settle(seconds)
        tracer.send_signal(signal.SIGINT)
        tracer.wait()
        window = time.monotonic() - start
        if door.process.poll() is not None:
            raise RuntimeError("the door ended while measured:\n" + door.caller.text())
        return window, directory
    finally:
        door.kill()
        shutil.rmtree(directory, ignore_errors=True)


def report(log, window, directory):
    calls, files = collections.Counter(), collections.Counter()
    summary = []
    with open(log, errors="replace") as f:
        for line in f:
            if summary or line.startswith("% time"):
                summary.append(line.rstrip("\n"))
                continue
            found = classify(line)
            if found:
                call, path = found
                calls[call] += 1
                files[path.replace(directory, "BBS")] += 1
    total = sum(calls.values())
    print("window %.1f s: %d file system calls, %.1f a second" % (window, total, total / window))
    print("by call:  " + ", ".join("%s %d" % item for item in calls.most_common()))
    print("by file:")
    for path, count in files.most_common(12):
        print("  %6d  %s" % (count, path))
    print("strace -c summary (every call):")
    print("\n".join(summary))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(HERE), "build"))
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--log", default=None)
    options = parser.parse_args()
    log = options.log or os.path.join(tempfile.mkdtemp(prefix="quellix-strace-"), "strace.log")
    window, directory = measure(os.path.abspath(options.build), options.seconds, log)
    report(log, window, directory)
    print("trace: " + log)


if __name__ == "__main__":
    main()
