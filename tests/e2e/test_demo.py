"""tools/demo: both sides of a call in tmux, read through the terminal the
demo runs in. On a wide terminal the sysop's console is the left pane, the
caller's screen the right one, node 2 a window of its own; on an 80x25 one
each is a window. The caller's seat has the keyboard first."""
import os
import pty
import select
import shutil
import subprocess
import tempfile
import time
import unittest

import pyte

from harness import BUILD, SOURCE, set_size, main

COLUMNS, ROWS = 170, 30
F1, F10 = b"\x1bOP", b"\x1b[21~"
CALLER_RIGHT, CALLER_DOWN = b"\x1b[C", b"\x1b[B"
OTHER_PANE, NEXT_WINDOW = b"\x02o", b"\x02n"


class DemoRun(unittest.TestCase):
    """The demo in a terminal of columns x rows."""
    columns, rows = COLUMNS, ROWS

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quellix-demo-")
        self.socket = "quellix-demo-test-%d" % os.getpid()
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   BUILD_DIR=BUILD, QUELLIX_DEMO_DIR=self.dir, QUELLIX_DEMO_SOCKET=self.socket)
        env.pop("TMUX", None)
        master, slave = pty.openpty()
        set_size(slave, self.columns, self.rows)
        self.fd = master
        self.process = subprocess.Popen([os.path.join(SOURCE, "tools", "demo")], env=env,
                                        stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
        os.close(slave)
        self.screen = pyte.Screen(self.columns, self.rows)
        self.stream = pyte.ByteStream(self.screen)

    def tearDown(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], stderr=subprocess.DEVNULL)
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.fd)
        shutil.rmtree(self.dir, ignore_errors=True)

    def pump(self, timeout=0.05):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if ready:
            try:
                self.stream.feed(os.read(self.fd, 65536))
            except OSError:
                time.sleep(timeout)

    def side(self, left):
        if self.columns < 161:  # a window each: what is shown
            return "\n".join(self.screen.display)
        return "\n".join(row[:80] if left else row[81:161] for row in self.screen.display)

    def wait_for(self, text, left, timeout=60.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text in self.side(left):
                return
            self.pump()
        raise AssertionError("%r did not appear; screen was:\n%s" % (text, "\n".join(self.screen.display)))

    def send(self, keys):
        os.write(self.fd, keys)

    def switch_window(self, name):
        """Next window, then wait until tmux's status line marks it current."""
        self.send(NEXT_WINDOW)
        deadline = time.time() + 10
        while ":%s*" % name not in self.screen.display[-1] and time.time() < deadline:
            self.pump()


class Demo(DemoRun):
    def test_a_call_seen_from_both_sides(self):
        sysop, caller = True, False
        # The build comes first; then both sides show the list.
        self.wait_for("ONLINE MESSAGE", caller, timeout=240)
        self.wait_for("ONLINE MESSAGE", sysop)

        # In the caller's seat (the keyboard's first), the caller's own name on
        # node 1, as everywhere in the demo; then a message to node 2.
        self.wait_for("01  KIM NEWCALLER", caller)
        self.assertIn("Ctrl-b o: sysop/caller pane  Ctrl-b n: node 2", self.screen.display[-1])
        self.send(CALLER_RIGHT + CALLER_RIGHT + b"\r")  # the door takes keys typed ahead
        self.wait_for("Choose a node to message", caller)
        self.send(CALLER_DOWN + b"\r")
        self.wait_for("YAR MaiL >", caller)
        self.send(b"hello from the demo\r")
        self.wait_for("Message sent!", caller)

        self.switch_window("node2")      # node 2 got it
        self.wait_for("hello from the demo", sysop)
        self.switch_window("call")       # back to the sysop's side
        self.send(OTHER_PANE)
        # The status line, once the caller pressed keys: the sysop's pane
        # shows the 80 x 25 screen centred, the status line its last row.
        def status_line():
            return any(row[:80].startswith("KIM NEWCALLER") for row in self.screen.display)
        deadline = time.time() + 10
        while not status_line() and time.time() < deadline:
            self.pump()
        self.assertTrue(status_line(), "\n".join(self.screen.display))
        self.send(F1)                    # the sysop's help line
        self.wait_for("F1=Help Toggle", sysop)
        self.send(F10)                   # the sysop ejects the caller: the demo ends
        deadline = time.time() + 30
        while self.process.poll() is None and time.time() < deadline:
            self.pump()
        self.assertEqual(self.process.poll(), 0, "\n".join(self.screen.display))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "concord-sim.pid")))


class NarrowDemo(DemoRun):
    """80x25: a window for each side, and the bar's help says how to reach them."""
    columns, rows = 80, 25

    def test_the_callers_window_comes_first_and_the_help_fits(self):
        self.wait_for("ONLINE MESSAGE", False, timeout=240)
        bar = self.screen.display[-1]
        self.assertIn("0:call*", bar)
        self.assertTrue(bar.rstrip().endswith("Ctrl-b n: next window"), bar)
        self.assertNotIn("pane", bar)
        self.send(b"\r")                 # EXIT, chosen in the caller's window: the demo ends
        deadline = time.time() + 30
        while self.process.poll() is None and time.time() < deadline:
            self.pump()
        self.assertEqual(self.process.poll(), 0, "\n".join(self.screen.display))


if __name__ == "__main__":
    main()
