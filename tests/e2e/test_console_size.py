"""The sysop's console on terminals of other sizes than 80x25: the door runs
in tmux, whose pane is its console. On 80x24 the status line stands on the
last row and the rows in use above it stay in view; a larger pane shows the
screen centred, a smaller one is named once; each resize is drawn at once."""
import os
import shlex
import shutil
import subprocess
import time

from harness import QUELLIX, SOURCE, DoorTest, main

BAR = "EXIT   VIEW USER   ONLINE MESSAGE"
STATUS = "QUELLIX - Node 1"
CORNER = "\u2554"  # the screen file's frame, on the screen's first row


class Pane:
    """A tmux server of its own with one session, the door's console."""

    def __init__(self, directory, env, rows):
        self.socket = "quellix-e2e-size-%d" % os.getpid()
        settings = " ".join("%s=%s" % (name, shlex.quote(value)) for name, value in env.items())
        self.tmux(["new-session", "-d", "-x", "80", "-y", str(rows), "-s", "door", "-c", directory,
                   "env %s %s /F /N1" % (settings, shlex.quote(QUELLIX))])

    def tmux(self, args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] + args, check=True,
                              stdout=subprocess.PIPE).stdout

    def rows(self):
        return self.tmux(["capture-pane", "-p", "-t", "door"]).decode("utf-8", "replace").rstrip("\n").split("\n")

    def resize(self, columns, rows):
        self.tmux(["resize-window", "-t", "door", "-x", str(columns), "-y", str(rows)])

    def wait_until(self, what, done, timeout=10.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            rows = self.rows()
            if done(rows):
                return rows
            time.sleep(0.05)
        raise AssertionError("%s: not so; the pane was:\n%s" % (what, "\n".join(self.rows())))

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], stderr=subprocess.DEVNULL)


def row_with(rows, text):
    """The 1-based row that holds the text, 0 for none."""
    return next((i + 1 for i, line in enumerate(rows) if text in line), 0)


class ConsoleSize(DoorTest):
    def setUp(self):
        super().setUp()
        for name in ("quellix.ini", "quellix.ctl", "WHO.ANS"):
            shutil.copy(os.path.join(SOURCE, "demo", name), self.dir)
        self.start_bbs()

    def test_status_line_on_80x24_and_each_resize(self):
        pane = Pane(self.dir, {"CONCORD": "C:\\CONCORD\\", "QUELLIX_DRIVE_C": self.dir}, 24)
        self.addCleanup(pane.close)
        # 80x24: rows 1 to 23 above the status line on row 24; the menu bar on 23.
        rows = pane.wait_until("the status line on row 24", lambda r: len(r) == 24 and STATUS in r[23] and BAR in r[22])
        self.assertIn(CORNER, rows[0])

        pane.resize(100, 31)  # larger: the 80x25 screen centred
        rows = pane.wait_until("the screen centred", lambda r: STATUS in r[28 - 1] and CORNER in r[4 - 1])  # three rows above it
        self.assertEqual(rows[3].index(CORNER), 10)
        self.assertEqual(row_with(rows, BAR), 3 + 23)

        pane.resize(80, 20)  # smaller than 80x24: said once, and the work goes on
        pane.wait_until("the notice", lambda r: "smaller than 80x24" in r[19])
        rows = pane.wait_until("the status line back on row 20", lambda r: STATUS in r[19])
        self.assertEqual(row_with(rows, BAR), 19)  # the rows in use stay in view

        pane.resize(80, 24)
        pane.wait_until("80x24 again", lambda r: STATUS in r[23] and BAR in r[22])
        self.assertFalse(any("smaller than 80x24" in line for line in pane.rows()))


if __name__ == "__main__":
    main()
