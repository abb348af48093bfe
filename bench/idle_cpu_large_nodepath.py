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
local menu state does. --headless starts the door as a BBS or a listener
does, its standard input and output not a terminal, so that no console is
drawn. --no-arrows sets ARROWS=NO: what the door's own looks and
refreshes cost, without the animation's output.

The first row is the floor of any program that shows the menu's arrow
animation: bench/tick_writer waking every 100 ms and writing a pass's bytes
to the caller's pty (and the console's), read the same way; with
--no-arrows, its wake-up alone.

    bench/idle_cpu_large_nodepath.py [--build DIR] [--seconds 20] [--compare BIN] [--local]
                                     [--headless] [--no-arrows] [--two-nodes] [--cases 0:still,100000:rename,200000:churn]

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


# Bytes of one 100 ms pass of the idle menu: to the caller, to the console.
CALLER_PASS_BYTES = 51
CONSOLE_PASS_BYTES = 85


class TickWriter(latency.harness.Door):
    """bench/tick_writer on a caller's pty, a console's, both or neither."""

    def __init__(self, build, caller, console):
        self.extra_screens = []
        self.slaves = []  # held open while it runs
        self.caller = self.console = None
        names = []
        for wanted, size, attribute in ((caller, CALLER_PASS_BYTES, "caller"),
                                        (console, CONSOLE_PASS_BYTES, "console")):
            if not wanted:
                continue
            master, slave = os.openpty()
            latency.harness.make_raw(slave)
            setattr(self, attribute, latency.harness.Screen(master, "cp437"))
            names.append("%s:%d" % (os.ttyname(slave), size))
            self.slaves.append(slave)
        self.process = subprocess.Popen([os.path.join(build, "bench", "tick_writer")] + names)

    def screens(self):
        return [s for s in (self.console, self.caller) if s is not None]


def floor(build, seconds, caller, console):
    writer = TickWriter(build, caller, console)
    try:
        writer.settle(2.0)
        return idle_cpu.measure(writer.process.pid, seconds, writer.pump)
    finally:
        writer.process.kill()
        writer.process.wait()
        for fd in writer.slaves + [screen.fd for screen in writer.screens()]:
            os.close(fd)


def measure(build, program, directory, churn, seconds, local, headless):
    latency.harness.QUELLIX = os.path.join(build, "quellix")
    env = {"CONCORD": "C:\\CONCORD\\", "QUELLIX_DRIVE_C": directory}
    args = ["/F", "/N2"] if local else ["/N2", "/P" + directory]
    if headless:
        door = latency.HeadlessDoor(args, directory, env, program=program)
    else:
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
            raise RuntimeError("the door ended while measured:\n" + (door.console or door.caller).text())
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
    parser.add_argument("--headless", action="store_true", help="no console: standard input and output not a terminal")
    parser.add_argument("--no-arrows", action="store_true", help="ARROWS=NO: no animation on the menu row")
    parser.add_argument("--two-nodes", action="store_true", help="idle_cpu.py's layout of two nodes")
    options = parser.parse_args()
    if options.local and options.headless:
        parser.error("a local logon needs its console")
    build = os.path.abspath(options.build)

    print("machine: %s, %d cores, Linux %s" % (platform.processor() or platform.machine(),
                                                os.cpu_count(), platform.release()))
    print("window: %.0f s per case, clock tick %d Hz" % (options.seconds, idle_cpu.clock_ticks()))
    print("%-58s %10s %12s" % ("NODEPATH", "utime+stime", "sched run"))
    programs = [("", os.path.join(build, "quellix"))]
    if options.compare:
        programs.append((" [compared]", os.path.abspath(options.compare)))
    writes = not options.no_arrows
    ticks, precise = floor(build, options.seconds, writes and not options.local, writes and not options.headless)
    label = "the animation's writes alone" if writes else "the 100 ms wake-up alone"
    print("%-58s %8.2f %% %10.3f %%" % ("reference: %s (tick_writer)" % label, ticks * 100, (precise or 0) * 100))
    directories = {}
    try:
        for case in options.cases.split(","):
            files, churn = case.split(":")
            files = int(files)
            if files not in directories:
                directories[files] = latency.setup_bbs(build, "uart")
                fill(os.path.join(directories[files], "CONCORD"), files)
                control = os.path.join(directories[files], "quellix.ctl")
                if options.two_nodes:
                    with open(control, "wb") as f:
                        f.write(idle_cpu.CONTROL_FILE.replace("NODEPATH=", "NODEPATH=C:\\CONCORD\\").encode())
                if options.no_arrows:
                    with open(control, "rb") as f:
                        text = f.read()
                    with open(control, "wb") as f:
                        f.write(text.replace(b"ARROWS=YES", b"ARROWS=NO"))
            label = "%s, %s" % ("%d files" % files if files else "the BBS's files only", LABELS[churn])
            for suffix, program in programs:
                ticks, precise = measure(build, program, directories[files], churn, options.seconds, options.local,
                                         options.headless)
                print("%-58s %8.2f %% %10.3f %%" % (label + suffix, ticks * 100, (precise or 0) * 100))
                sys.stdout.flush()
    finally:
        for directory in directories.values():
            shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
