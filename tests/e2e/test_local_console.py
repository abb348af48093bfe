"""The sysop's console draws a screen file as the caller's ANSI terminal
draws it. The door runs in tmux, whose pane is its console; the caller's
line is a pty read through pyte, 80 by 24 like the console's window above
its status line. The two screens are compared cell by cell on characters,
for a screen file of the sequences that screen files use and for the
sample screens of other BBS software."""
import os
import pty
import select
import shlex
import subprocess
import time

import pyte

from harness import CONTROL_FILE, QUELLIX, SOURCE, DoorTest, Screen, make_raw, main

ROWS = 24
DOOR_SYS = "\r\n".join(
    ["COM1:", "0", "8", "1", "38400", "Y", "Y", "Y", "Y", "JANE CALLER", "TOWN", "", "", "",
     "100", "1", "", "", "60", "GR", ""])
# WHO.ANS before the list; no arrows and no refresh, so the screens stand still.
CONTROL = (CONTROL_FILE.replace("FILLER0=x", "ANSI=WHO").replace("ARROWS=YES", "ARROWS=NO")
           .replace("UPDATE=50", "UPDATE=5000"))

FILLED = b"".join(b"\x1b[%d;1H%02d" % (row, row) + b"-" * 77 for row in range(1, 23))
SEQUENCES = b"".join([
    b"\x1b[H", FILLED,
    # erase from the top to the cursor: row 1 and the start of row 2
    b"\x1b[2;5H\x1b[1J",
    # counts past an edge stop at it
    b"\x1b[0;0Habcdefghij\x1b[255DX\x1b[12;40H\x1b[99AU",
    b"\x1b[3;1H\x1b[2K\x1b[100CX",
    b"\x1b[4;1H\x1b[2Kabc\x1b[0CX",
    # tab stops every 8 columns from column 1, then the right edge
    b"\x1b[9;1H\x1b[2Kabcdefghijklmnopqrstuvwxyz\r\tA\tB\x1b[60C\tC",
    # erasing in a line
    b"\x1b[10;1H\x1b[2Kabcdefghij\x1b[6D\x1b[K",
    b"\x1b[11;1Habcdefghij\x1b[6D\x1b[1K",
    # sequences the console does not know are dropped whole
    b"\x1b[12;1H\x1b[2Ka\x1b[6nb\x1bxc\x1b[?7hd\x1b(Be\x1b[2mf\x1b[1;2;3zg",
    # a control character inside a sequence acts, and the sequence goes on
    b"\x1b[13;1H\x1b[2Kabc\x1b[1\r;32mX",
    # erase from the cursor to the end
    b"\x1b[21;5H\x1b[J",
])


class AnsiScreen(pyte.Screen):
    """pyte with the cursor save and restore of ANSI terminals (ESC[s,
    ESC[u), which it lacks."""

    def save_position(self, *params):
        self.save_cursor()

    def restore_position(self, *params):
        self.restore_cursor()


class AnsiStream(pyte.Stream):
    csi = dict(pyte.Stream.csi, s="save_position", u="restore_position")


def sample_screens():
    """The .ANS files of shared/samples/ansi beside the checkout, by path."""
    directory = os.path.abspath(SOURCE)
    while True:
        folder = os.path.join(directory, "shared", "samples", "ansi")
        if os.path.isdir(folder):
            return sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".ANS"))
        if os.path.dirname(directory) == directory:
            return []
        directory = os.path.dirname(directory)


class ConsoleInTmux:
    """A tmux server of its own; each door runs in a session of 80x25."""

    def __init__(self):
        self.socket = "quellix-e2e-console-%d" % os.getpid()

    def tmux(self, args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] + args, check=True,
                              stdout=subprocess.PIPE).stdout

    def start(self, directory, env):
        settings = " ".join("%s=%s" % (name, shlex.quote(value)) for name, value in env.items())
        self.tmux(["new-session", "-d", "-x", "80", "-y", "25", "-s", "door", "-c", directory,
                   "env %s %s /N2 /P%s" % (settings, shlex.quote(QUELLIX), shlex.quote(directory))])

    def rows(self):
        dump = self.tmux(["capture-pane", "-p", "-t", "door"]).decode("utf-8", "replace")
        return [line.rstrip() for line in (dump.split("\n") + [""] * ROWS)[:ROWS]]

    def stop(self):
        """Ends the door and waits until it is gone: the next door on its
        node would find the node taken while it still runs."""
        pid = subprocess.run(["tmux", "-L", self.socket, "display-message", "-p", "-t", "door", "#{pane_pid}"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.strip()
        subprocess.run(["tmux", "-L", self.socket, "kill-session", "-t", "door"], stderr=subprocess.DEVNULL)
        deadline = time.time() + 15
        while pid and time.time() < deadline:
            try:
                os.kill(int(pid), 0)
            except OSError:
                return
            time.sleep(0.05)

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], stderr=subprocess.DEVNULL)


class LocalConsole(DoorTest):
    def setUp(self):
        super().setUp()
        self.console = ConsoleInTmux()
        self.addCleanup(self.console.close)
        self.write("quellix.ini", "BBSTYPE DOORSYS\r\nSTATUS ON\r\n")
        self.write("quellix.ctl", CONTROL)
        self.write("DOOR.SYS", DOOR_SYS)
        # The BBS's files there (empty): no start-up notice of missing ones
        # stands on the console before the screen file.
        self.write("nodes.dat", b"")
        self.write("userinfo.dat", b"")

    def show(self, screen_file):
        """Runs a call whose WHO.ANS is screen_file until both screens show
        the menu and then until they agree, or each time-out; the two
        screens' rows."""
        self.write("WHO.ANS", screen_file)
        master, slave = pty.openpty()
        make_raw(master)
        make_raw(slave)
        caller = Screen(master, "cp437", 80, ROWS)
        caller.screen = AnsiScreen(80, ROWS)
        caller.stream = AnsiStream(caller.screen)
        try:
            self.console.start(self.dir, {"QUELLIX_COM1": os.ttyname(slave), "CONCORD": self.dir,
                                          "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
            self.wait(caller, 20, lambda local, remote: "ONLINE MESSAGE" in local[22] and "ONLINE MESSAGE" in remote[22])
            return self.wait(caller, 5, lambda local, remote: local == remote)
        finally:
            self.console.stop()
            os.close(master)
            os.close(slave)

    def wait(self, caller, seconds, done):
        """Reads the caller's line until done(local rows, caller's rows) or
        the time-out; the rows last read."""
        deadline = time.time() + seconds
        while True:
            if select.select([caller.fd], [], [], 0.1)[0]:
                caller.read_ready()
            screens = self.console.rows(), [caller.row(row).rstrip() for row in range(1, ROWS + 1)]
            if done(*screens) or time.time() > deadline:
                return screens

    def test_sequences_that_screen_files_use(self):
        local, remote = self.show(SEQUENCES)
        # What the caller's terminal drew, as the cases expect it.
        self.assertEqual(remote[0][:10], "Xbcdefghij")
        self.assertEqual(remote[0][39], "U")
        self.assertEqual(remote[1], " " * 5 + "-" * 74)
        self.assertEqual(remote[2], " " * 79 + "X")
        self.assertEqual(remote[8], "abcdefghAjklmnopBrstuvwxyz" + " " * 53 + "C")
        self.assertEqual(remote[11], "abcdefg")
        self.assertEqual(remote[12], "Xbc")
        self.assertEqual(remote[20], "21--")
        self.assertEqual(local, remote)

    def test_sample_screens(self):
        samples = sample_screens()
        if not samples:
            self.skipTest("no samples folder")
        for path in samples:
            with self.subTest(screen=os.path.basename(path)):
                with open(path, "rb") as f:
                    local, remote = self.show(f.read())
                self.assertIn("ONLINE MESSAGE", remote[22])
                self.assertEqual(local, remote)


if __name__ == "__main__":
    main()
