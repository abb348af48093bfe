#!/usr/bin/python3
"""Processor share of the idle door when its NODEPATH is large and busy.

Sets up a BBS as latency.py does (the simulated Concord BBS's files, the
demo's quellix.ctl with NODEPATH=C:\\CONCORD\\, DOOR.SYS) and starts the
built door on node 2 with a caller on COM1 (a pty), the menu up. The menu
loop looks for this node's message file in NODEPATH about every second, and
each list refresh reads nodes.dat and the nodes' activity and presence
files. NODEPATH also holds many other files, and a second process changes
it all the while, as another user who can write it could:

  still          nothing changes
  rename 1 s     one file renamed every second
  churn 0.3 s    every 0.3 s a file made and the one before deleted

The window starts 12 s after the menu appeared and the churn 2 s before it.
Against: the same door with only the BBS's files in NODEPATH, in the same
run. With --compare BIN another build of the door (the one before a change)
runs each case too, right after, on the same files. --local starts the door
with /F (a local logon, no caller), and --two-nodes lists two nodes in
idle_cpu.py's small layout in place of the demo's nine, as idle_cpu.py's
local menu state does.

    bench/idle_cpu_large_nodepath.py [--build DIR] [--seconds 20] [--compare BIN] [--local]
                                     [--two-nodes] [--cases 0:still,100000:rename,200000:churn]

Prints a table; nothing fails on a time.
"""
import argparse
import os
import platform
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
sys.path.insert(0, HERE)

import idle_cpu  # noqa: E402
import latency  # noqa: E402  (the BBS it sets up; imports the harness, needs pyte)

DEFAULT_CASES = "0:still,100000:still,100000:rename,200000:still,200000:churn"

# What the second process does to NODEPATH, in a loop of its own.
CHURN = {
    "still": None,
    "rename": ("import os,sys,time\n"
               "d=sys.argv[1]; a=os.path.join(d,'F0000000.DAT'); b=os.path.join(d,'G0000000.DAT')\n"
               "if not os.path.exists(a): a,b=b,a\n"
               "while True:\n"
               "    time.sleep(1.0); os.rename(a,b); a,b=b,a\n"),
    "churn": ("import os,sys,time\n"
              "d=sys.argv[1]; i=0\n"
              "while True:\n"
              "    time.sleep(0.3); open(os.path.join(d,'C%07d.TMP'%i),'w').close()\n"
              "    if i: os.unlink(os.path.join(d,'C%07d.TMP'%(i-1)))\n"
              "    i+=1\n"),
}
LABELS = {"still": "still", "rename": "one renamed every 1 s", "churn": "one made and one deleted every 0.3 s"}


def fill(nodepath, files):
    for i in range(files):
        open(os.path.join(nodepath, "F%07d.DAT" % i), "wb").close()


def measure(build, program, directory, churn, seconds, local):
    latency.harness.QUELLIX = os.path.join(build, "quellix")
    env = {"CONCORD": "C:\\CONCORD\\", "QUELLIX_DRIVE_C": directory}
    args = ["/F", "/N2"] if local else ["/N2", "/P" + directory]
    door = latency.harness.Door(args, directory, env=env, caller=not local, program=program)
    churner = None
    try:
        door.wait_for(latency.MENU_BAR, door.caller or door.console, timeout=60)
        door.settle(10.0)
        if CHURN[churn]:
            churner = subprocess.Popen([sys.executable, "-c", CHURN[churn], os.path.join(directory, "CONCORD")])
        door.settle(2.0)
        share = idle_cpu.measure(door.process.pid, seconds, door.pump)
        if door.process.poll() is not None:
            raise RuntimeError("the door ended while measured:\n" + door.console.text())
        return share
    finally:
        if churner is not None:
            churner.kill()
            churner.wait()
        door.kill()
        for name in os.listdir(os.path.join(directory, "CONCORD")):
            if name.startswith("C") and name.endswith(".TMP"):
                os.unlink(os.path.join(directory, "CONCORD", name))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--compare", help="another build of the door, measured beside it")
    parser.add_argument("--cases", default=DEFAULT_CASES)
    parser.add_argument("--local", action="store_true", help="a local logon (/F) in place of a caller on COM1")
    parser.add_argument("--two-nodes", action="store_true", help="idle_cpu.py's layout of two nodes")
    options = parser.parse_args()
    build = os.path.abspath(options.build)

    print("machine: %s, %d cores, Linux %s" % (platform.processor() or platform.machine(),
                                                os.cpu_count(), platform.release()))
    print("window: %.0f s per case, clock tick %d Hz" % (options.seconds, idle_cpu.clock_ticks()))
    print("%-58s %10s %12s" % ("NODEPATH", "utime+stime", "sched run"))
    programs = [("", os.path.join(build, "quellix"))]
    if options.compare:
        programs.append((" [compared]", os.path.abspath(options.compare)))
    directories = {}
    try:
        for case in options.cases.split(","):
            files, churn = case.split(":")
            files = int(files)
            if files not in directories:
                directories[files] = latency.setup_bbs(build, "uart")
                fill(os.path.join(directories[files], "CONCORD"), files)
                if options.two_nodes:
                    with open(os.path.join(directories[files], "quellix.ctl"), "wb") as f:
                        f.write(idle_cpu.CONTROL_FILE.replace("NODEPATH=", "NODEPATH=C:\\CONCORD\\").encode())
            label = "%s, %s" % ("%d files" % files if files else "the BBS's files only", LABELS[churn])
            for suffix, program in programs:
                ticks, precise = measure(build, program, directories[files], churn, options.seconds, options.local)
                print("%-58s %8.2f %% %10.3f %%" % (label + suffix, ticks * 100, (precise or 0) * 100))
                sys.stdout.flush()
    finally:
        for directory in directories.values():
            shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
