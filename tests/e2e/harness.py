"""Runs the built door in ptys and reads its screens through pyte.

The door's own terminal (the sysop's console) is one pty, read as UTF-8; a
caller line, when asked for, is a second pty whose far side the test holds,
read as CP437 the way a caller's ANSI terminal would.
"""
import codecs
import fcntl
import os
import re
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import pyte

QUELLIX = os.environ.get("QUELLIX_BIN", "quellix")
SOURCE = os.environ.get("QUELLIX_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("QUELLIX_BUILD", os.path.join(SOURCE, "build"))
SIM = os.path.join(BUILD, "tools", "concord-sim", "concord-sim")

MENU_ROW = 23  # the light bar's row in the layouts of these tests
LIGHT_BAR = "red"  # the light bar's background, colour 4 on every terminal


def bar_item(screen, row=MENU_ROW, column=1):
    """The menu item under the light bar (80 cells of the row from column), or None."""
    cells = [screen.buffer[row - 1][c - 1] for c in range(column, column + 80)]
    return "".join(c.data for c in cells if c.bg == LIGHT_BAR).strip() or None


class Screen:
    """A terminal emulator fed from one pty master."""

    def __init__(self, fd, encoding, columns=80, rows=25):
        self.fd = fd
        self.encoding = encoding
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.Stream(self.screen)
        self.raw = bytearray()
        self.closed = False
        # A character may come in two reads.
        self.decoder = codecs.getincrementaldecoder(encoding)(errors="replace")

    def feed(self, data):
        self.raw += data
        self.stream.feed(self.decoder.decode(data))

    def read_ready(self):
        """Takes what its pty has for it; end of file or an error closes it."""
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if data:
            self.feed(data)
        else:
            self.closed = True

    @property
    def buffer(self):
        return self.screen.buffer

    def text(self):
        return "\n".join(self.screen.display)

    def row(self, row):
        """Row 1..25 as text."""
        return self.screen.display[row - 1]

    def cell(self, column, row):
        return self.screen.buffer[row - 1][column - 1]

    def cursor(self):
        """The cursor's column and row, from 1."""
        return self.screen.cursor.x + 1, self.screen.cursor.y + 1

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("cp437")
        os.write(self.fd, data)


def set_size(fd, columns, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


def make_raw(fd):
    attrs = termios.tcgetattr(fd)
    attrs[0] = 0
    attrs[1] = 0
    attrs[3] = 0
    attrs[6][termios.VMIN] = 1
    attrs[6][termios.VTIME] = 0
    termios.tcsetattr(fd, termios.TCSANOW, attrs)


class Door:
    """One running copy of the door, with its console and optionally a caller."""

    def __init__(self, args, cwd, env=None, caller=False, console_size=(80, 25), pass_fds=(), user=None,
                 program=None, caller_setup=None, stderr=None):
        """user: a numeric user id to run the door as (its group id alike);
        program: another copy of the door's binary; caller_setup: called with
        the caller line's device side before the door starts (as the BBS
        leaves the port); stderr: a file for the door's standard error in
        place of its console."""
        self.caller = None
        self.extra_screens = []  # further lines a test holds (a socket caller)
        self.caller_slave = None
        child_env = dict(os.environ)
        child_env.update({"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        child_env.update(env or {})
        if caller:
            cmaster, cslave = pty.openpty()
            make_raw(cmaster)
            make_raw(cslave)
            if caller_setup is not None:
                caller_setup(cslave)
            child_env["QUELLIX_COM1"] = os.ttyname(cslave)
            if user is not None:
                os.chown(os.ttyname(cslave), user, user)  # the door opens its line by name
            # Held open until the call ends: a master whose slave nobody has
            # open reads as EIO, which would look like a closed line before
            # the door has opened it.
            self.caller_slave = cslave
            self.caller = Screen(cmaster, "cp437")
        master, slave = pty.openpty()
        set_size(slave, *console_size)
        self.console = Screen(master, "utf-8", *console_size)
        ids = {} if user is None else {"user": user, "group": user, "extra_groups": []}
        self.process = subprocess.Popen(
            [program or QUELLIX] + list(args), cwd=cwd, env=child_env,
            stdin=slave, stdout=slave, stderr=slave if stderr is None else stderr, start_new_session=True, pass_fds=pass_fds, **ids)
        os.close(slave)

    def screens(self):
        return [s for s in [self.console, self.caller] + self.extra_screens if s is not None]

    def pump(self, timeout=0.05):
        """Reads whatever the door wrote within the timeout; whether it had written anything."""
        fds = [s.fd for s in self.screens() if not s.closed]
        if not fds:
            time.sleep(timeout)
            return False
        ready, _, _ = select.select(fds, [], [], timeout)
        for screen in self.screens():
            if screen.fd in ready:
                screen.read_ready()
        return bool(ready)

    def wait_until(self, condition, what, screen=None, timeout=10.0):
        """Reads the door's output until condition() holds and returns its
        value; fails with what and the screen after the time-out."""
        deadline = time.time() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.time() >= deadline:
                raise AssertionError("%s; screen was:\n%s" % (what, (screen or self.console).text()))
            self.pump(0.05)

    def wait_for(self, text, screen=None, timeout=10.0):
        screen = screen or self.console
        return self.wait_until(lambda: text in screen.text(), "%r did not appear" % text, screen, timeout)

    def wait_for_match(self, pattern, screen=None, timeout=10.0):
        """Waits until the regular expression matches the screen's text."""
        screen = screen or self.console
        return self.wait_until(lambda: re.search(pattern, screen.text(), re.MULTILINE),
                               "%r did not match" % pattern, screen, timeout)

    def wait_for_bar(self, item, screen=None, timeout=10.0):
        """Waits until the light bar is on item (its text, "EXIT" and so on)."""
        screen = screen or self.console
        return self.wait_until(lambda: bar_item(screen) == item, "the light bar is not on %r" % item,
                               screen, timeout)

    def settle(self, seconds):
        """Reads the door's output for a while: only where nothing on the
        screen can show that the test may go on."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            self.pump(0.05)

    def drain(self, timeout=2.0):
        """After the door's end: reads its console to the end (the pty reads
        as closed after the last byte) and what its other lines still hold."""
        deadline = time.time() + timeout
        while not self.console.closed and time.time() < deadline:
            self.pump(0.05)
        while self.pump(0):
            pass

    def wait_exit(self, timeout=10.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            self.pump(0.05)
            code = self.process.poll()
            if code is not None:
                self.drain()
                return code
        raise AssertionError("the door did not end; console:\n%s" % self.console.text())

    def hang_up(self):
        """The caller hangs up: the far side of the caller's line closes."""
        os.close(self.caller.fd)
        self.caller.closed = True
        self.close_caller_slave()

    def close_caller_slave(self):
        if self.caller_slave is not None:
            os.close(self.caller_slave)
            self.caller_slave = None

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.close_caller_slave()

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# A small list layout: two nodes, the menu on row 23.
CONTROL_FILE = "\r\n".join(
    ["; test layout", "ARROWS=YES", "NODEPATH=", "UPDATE=50", "COLORS=00,07,14,15,11,12",
     "LINES=2", "STARTY=5", "NODEX=3"]
    + ["FILLER%d=x" % i for i in range(21)] + ["LIGHTBARY=23", ""])


def can_mount():
    """A small file system of its own needs mount rights (root with
    CAP_SYS_ADMIN); elsewhere the tests that fill one are skipped."""
    if os.geteuid() != 0:
        return False
    probe = tempfile.mkdtemp(prefix="quellix-mount-")
    try:
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", probe],
                          stderr=subprocess.DEVNULL).returncode != 0:
            return False
        return subprocess.run(["umount", probe]).returncode == 0
    except OSError:  # no mount command
        return False
    finally:
        os.rmdir(probe)


class DoorTest(unittest.TestCase):
    """Gives each test a fresh installation directory."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quellix-e2e-")
        self.doors = []
        self.sims = []

    def tearDown(self):
        for sim in self.sims:
            sim.terminate()
            sim.wait(timeout=10)
        for door in self.doors:
            door.kill()
        shutil.rmtree(self.dir, ignore_errors=True)

    def install_demo(self, directory=None, ctl_changes=(), bbs_type=None):
        """The demo's quellix.ini, WHO.ANS and quellix.ctl in the directory
        (the test's own by default): the control file with each (old, new)
        of ctl_changes replaced, the ini with a BBSTYPE line when given."""
        directory = directory or self.dir
        for name in ("quellix.ini", "WHO.ANS"):
            shutil.copy(os.path.join(SOURCE, "demo", name), directory)
        if bbs_type:
            with open(os.path.join(directory, "quellix.ini"), "ab") as f:
                f.write(b"BBSTYPE %s\r\n" % bbs_type.encode())
        with open(os.path.join(SOURCE, "demo", "quellix.ctl"), "rb") as f:
            ctl = f.read()
        for old, new in ctl_changes:
            ctl = ctl.replace(old, new)
        with open(os.path.join(directory, "quellix.ctl"), "wb") as f:
            f.write(ctl)

    def start_bbs(self, nodes=9, door_nodes=(1, 2)):
        """The simulated Concord BBS in CONCORD/ (the door's callers on
        door_nodes), once its nodes.dat is there."""
        command = [SIM, "--dir", self.path("CONCORD"), "--nodes", str(nodes), "--seed", "5", "--interval", "0.5"]
        for node in door_nodes:
            command += ["--door-node", str(node)]
        self.sims.append(subprocess.Popen(command))
        deadline = time.time() + 10
        while not os.path.exists(self.path("CONCORD", "nodes.dat")) and time.time() < deadline:
            time.sleep(0.05)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def write(self, name, content):
        if isinstance(content, str):
            content = content.encode("cp437")
        with open(self.path(name), "wb") as f:
            f.write(content)

    def exists(self, name):
        return os.path.exists(self.path(name))

    def start(self, args, **kwargs):
        env = kwargs.pop("env", {})
        env.setdefault("CONCORD", self.dir)
        door = Door(args, self.dir, env=env, **kwargs)
        self.doors.append(door)
        return door


# The exit code of a file none of whose tests could run on this machine
# (no root, no sshd...): ctest counts it as skipped, not passed.
SKIPPED = 77


def main():
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(SKIPPED)
