"""Callers of today: a real telnet client (inetutils telnet in tmux) through
a listener, and callers on UTF-8 terminals, chosen by the setting or by
asking the terminal."""
import os
import re
import shutil
import socket
import subprocess
import time

import pyte

from harness import MENU_ROW, SOURCE, DoorTest, Screen, bar_item, main

TOLINE = os.path.join("CONCORD", "TOLINE.1")


class TmuxTelnet:
    """inetutils telnet in a detached tmux session of 80x25 (or as many rows as asked)."""

    def __init__(self, port, rows=25):
        self.socket = "quellix-e2e-%d" % os.getpid()
        self.rows = rows
        self.tmux(["new-session", "-d", "-x", "80", "-y", str(rows), "-s", "caller",
                   "env LANG=C.UTF-8 telnet 127.0.0.1 %d" % port])

    def tmux(self, args, **kwargs):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] + args, check=True,
                              stdout=subprocess.PIPE, **kwargs).stdout

    def screen(self):
        """The pane as a pyte screen, colours included."""
        dump = self.tmux(["capture-pane", "-p", "-e", "-t", "caller"]).decode("utf-8", "replace")
        screen = pyte.Screen(80, self.rows)
        stream = pyte.Stream(screen)
        for row, line in enumerate(dump.split("\n")[:self.rows]):
            stream.feed("\x1b[0m\x1b[%d;1H%s" % (row + 1, line))
        return screen

    def text(self):
        return self.tmux(["capture-pane", "-p", "-t", "caller"]).decode("utf-8", "replace")

    def keys(self, *keys, literal=False):
        self.tmux(["send-keys", "-t", "caller"] + (["-l"] if literal else []) + list(keys))

    def wait_until(self, condition, what, door, timeout=10.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if condition():
                return
            door.pump(0.1)
        raise AssertionError("%s; caller's screen was:\n%s" % (what, self.text()))

    def wait_for(self, text, door, timeout=10.0):
        self.wait_until(lambda: text in self.text(), "%r did not appear" % text, door, timeout)

    def wait_for_bar(self, item, door):
        self.wait_until(lambda: bar_item(self.screen()) == item, "the light bar is not on %r" % item, door)

    def menu_row(self):
        return self.screen().display[MENU_ROW - 1]

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], stderr=subprocess.DEVNULL)


class Callers(DoorTest):
    def setUp(self):
        super().setUp()
        self.install_demo(bbs_type="DOORSYS")
        self.start_bbs()

    def node(self, number, env, **kwargs):
        drop = self.path("drop%d" % number)
        if not os.path.exists(drop):
            shutil.copytree(os.path.join(SOURCE, "dropfile", "testdata", "doorsys"), drop)
        env = dict({"CONCORD": "C:\\CONCORD\\", "QUELLIX_DRIVE_C": self.dir}, **env)
        return self.start(["/N%d" % number, "/P" + drop], env=env, **kwargs)

    def socket_caller(self, number, env, encoding):
        """A door whose COM1 is one end of a socketpair; the caller's screen
        reads the other end in the given encoding."""
        near, far = socket.socketpair()
        door = self.node(number, dict(env, QUELLIX_COM1="fd:%d" % near.fileno()), pass_fds=(near.fileno(),))
        near.close()
        caller = Screen(far.fileno(), encoding)
        caller.socket = far
        door.extra_screens.append(caller)
        return door, caller

    def test_telnet_client_in_character_mode(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        client = TmuxTelnet(listener.getsockname()[1])
        self.addCleanup(client.close)
        conn, _ = listener.accept()
        listener.close()
        door = self.node(2, {"QUELLIX_COM1": "fd:%d" % conn.fileno(), "QUELLIX_COM1_TELNET": "1",
                             "QUELLIX_COM1_CHARSET": "utf8"}, pass_fds=(conn.fileno(),))
        conn.close()
        client.wait_for("ONLINE MESSAGE", door)
        self.assertIn("\u2554", client.text())
        client.wait_until(lambda: bar_item(client.screen()) == "EXIT" and "<-" in client.menu_row(),
                          "no light bar on EXIT between the arrows", door)
        first = client.menu_row()
        # Right moves the light bar at once: the client is in character mode.
        client.keys("Right")
        client.wait_for_bar("VIEW USER", door)
        self.assertEqual(client.menu_row(), first, "no echo on the menu row")
        client.keys("Right")
        client.wait_for_bar("ONLINE MESSAGE", door)
        client.keys("Enter")
        client.wait_for("Choose a node to message", door)
        # A lone ESC leaves the chooser and picks nothing.
        client.keys("Escape")
        client.wait_for_bar("ONLINE MESSAGE", door)
        self.assertNotIn("Choose a node to message", client.text())
        self.assertNotIn("YAR MaiL", client.text())
        client.keys("Enter")
        client.wait_for("Choose a node to message", door)
        client.keys("Enter")
        client.wait_for("YAR MaiL >", door)
        client.keys("caf\u00e9 ol\u00e9", literal=True)
        client.keys("Enter")
        client.wait_for("Message sent!", door)
        with open(self.path(TOLINE), "rb") as f:
            message = f.read()
        self.assertIn(b"caf\x82 ol\x82", message)
        self.assertNotIn(b"\xff", message)
        self.assertIsNone(re.search(r"\^\[|\[C|\ufffd", client.text()), client.text())
        # The caller closes the client: the door ends at once.
        client.close()
        started = time.monotonic()
        while door.process.poll() is None and time.monotonic() - started < 5:
            door.pump(0.02)
        self.assertLess(time.monotonic() - started, 2.0)
        self.assertEqual(door.wait_exit(), 0)
        self.assertFalse(self.exists("whoruns.2"))

        # The message reaches a caller on a UTF-8 terminal and one on CP437.
        for charset, shown in (("utf8", "caf\u00e9 ol\u00e9".encode("utf-8")), ("cp437", b"caf\x82 ol\x82")):
            with self.subTest(receiver=charset):
                if not self.exists(TOLINE):
                    self.write(TOLINE, message)
                receiver, caller = self.socket_caller(1, {"QUELLIX_COM1_CHARSET": charset},
                                                      "utf-8" if charset == "utf8" else "cp437")
                receiver.wait_for("caf\u00e9 ol\u00e9", caller, timeout=15)
                self.assertIn(shown, bytes(caller.raw))
                receiver.kill()

    def test_enter_as_cr_lf_on_a_raw_socket(self):
        """Busybox telnet and picocom --omap crcrlf send CR LF for Enter. On a
        raw socket each Enter opens or closes a profile once, one Enter closes
        a message, and the list is back each time before the next key."""
        door, caller = self.socket_caller(2, {}, "cp437")
        door.wait_for("ONLINE MESSAGE", caller, timeout=15)

        def wait_until(what, done, timeout=10.0):
            deadline = time.time() + timeout
            while not done(caller.text()) and time.time() < deadline:
                door.pump(0.05)
            self.assertTrue(done(caller.text()), "%s; the caller's screen was:\n%s" % (what, caller.text()))

        caption = "Choose a node with the cursor keys"
        caller.socket.sendall(b"\x1b[C\r\n")  # VIEW USER
        door.wait_for(caption, caller)
        caller.socket.sendall(b"\r\n")  # node 1
        door.wait_for("HIT ENTER", caller)
        caller.socket.sendall(b"\r\n")
        wait_until("the profile closes and the list is back",
                   lambda text: "ViEWiNG USER" not in text and "Who's Online" in text and caption in text)
        # Had the first LF closed the profile, the second CR would have opened it again.
        self.assertEqual(bytes(caller.raw).count(b"Name      : "), 1)
        caller.socket.sendall(b"\x1b")
        wait_until("back on the menu bar", lambda text: caption not in text and "ONLINE MESSAGE" in text)

        self.write(os.path.join("CONCORD", "TOLINE.2"), b"/MESSAGE,SYSTEM MAINTENANCE,1,JANE/\r\nare you there?\r\n/END/\r\n")
        door.wait_for("HIT ENTER", caller, timeout=15)
        caller.socket.sendall(b"\r\n")
        wait_until("the message closes and the list is back",
                   lambda text: "are you there?" not in text and "Who's Online" in text and "ONLINE MESSAGE" in text)
        self.assertIsNone(door.process.poll())

    def test_utf8_caller_sees_the_consoles_cells(self):
        door, caller = self.socket_caller(2, {"QUELLIX_COM1_CHARSET": "utf8"}, "utf-8")
        door.wait_for_bar("EXIT", caller, timeout=15)
        door.wait_until(lambda: all(caller.row(row) == door.console.row(row) for row in range(1, 24)),
                        "the caller's rows are not the console's", caller)
        self.assertIn("\u2554".encode("utf-8"), bytes(caller.raw))
        self.assertNotRegex(bytes(caller.raw), rb"\xc2[\x80-\x9f]", "a C1 control")

    def test_auto_asks_the_terminal(self):
        cases = [
            # the terminal's answer, what the frame's corner arrives as
            (b"\x1b[1;2R", "\u2554".encode("utf-8")),
            (b"\x1b[1;3R", b"\xc9"),
            (None, b"\xc9"),
        ]
        for answer, corner in cases:
            with self.subTest(answer=answer):
                door, caller = self.socket_caller(2, {"QUELLIX_COM1_CHARSET": "auto"}, "latin-1")
                deadline = time.time() + 10
                while b"\x1b[6n" not in caller.raw and time.time() < deadline:
                    door.pump(0.05)
                self.assertIn(b"\r\xc3\xa9\x1b[6n", bytes(caller.raw))
                asked = time.monotonic()
                if answer:
                    caller.socket.sendall(answer)
                # The decision is when the probe is drawn over.
                while b"\x1b[6n\r  \r" not in caller.raw and time.time() < deadline:
                    door.pump(0.02)
                waited = time.monotonic() - asked
                self.assertLess(waited, 2.0)
                if answer is None:
                    self.assertGreater(waited, 0.5)
                while b"ONLINE MESSAGE" not in caller.raw and time.time() < deadline:
                    door.pump(0.05)
                self.assertIn(corner, bytes(caller.raw))
                door.kill()


if __name__ == "__main__":
    main()
