"""Callers on screens of other heights than 25 rows: the door learns the size
from telnet NAWS (a real telnet client in tmux) or from the terminal's answer
to the cursor question. On a shorter screen the list, the menu bar and the
prompts stay on the rows the caller has; on a taller one the PC's screen
takes its rows (the VGA's 8x8 font gives 50) and a page holds more nodes."""
import os
import re
import shutil
import socket
import time

from harness import SOURCE, DoorTest, Screen
from test_telnet_and_utf8 import Callers, TmuxTelnet, main

BAR = "EXIT   VIEW USER   ONLINE MESSAGE"
FIRST_ROW = 4  # the demo layout: STARTY 4, LIGHTBARY 23


def open_node_chooser(client, door):
    """From the bar on EXIT: ONLINE MESSAGE, until the nodes to message show."""
    for key in ("Right", "Right"):
        client.keys(key)
        door.settle(0.3)
    client.keys("Enter")
    client.wait_for("Choose a node to message", door)


class ShortScreens(Callers):
    def telnet_caller(self, rows):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        client = TmuxTelnet(listener.getsockname()[1], rows)
        self.addCleanup(client.close)
        conn, _ = listener.accept()
        listener.close()
        door = self.node(2, {"QUELLIX_COM1": "fd:%d" % conn.fileno(), "QUELLIX_COM1_TELNET": "1",
                             "QUELLIX_COM1_CHARSET": "utf8"}, pass_fds=(conn.fileno(),))
        conn.close()
        return door, client

    def assert_fits(self, lines, rows, bar_row):
        """The caller's screen of that many rows: the frame's top still on row 1
        (nothing scrolled), the menu bar on the row expected."""
        self.assertIn("\u2554", lines[0], "\n".join(lines))
        self.assertIn(BAR, lines[bar_row - 1], "\n".join(lines))
        self.assertLessEqual(len(lines), rows)

    def test_telnet_window_size(self):
        for rows, bar_row, last_node in ((24, 23, 9), (20, 20, 8)):
            with self.subTest(rows=rows):
                door, client = self.telnet_caller(rows)
                client.wait_for("ONLINE MESSAGE", door)
                door.settle(0.5)
                lines = client.text().rstrip("\n").split("\n")
                self.assert_fits(lines, rows, bar_row)
                self.assertRegex(lines[FIRST_ROW - 1 + 2 * (last_node - 1)], r"^\W*%02d " % last_node)
                open_node_chooser(client, door)
                client.keys("Enter")
                client.wait_for("YAR MaiL >", door)
                lines = client.text().rstrip("\n").split("\n")
                self.assertTrue(lines[bar_row - 1].startswith("YAR MaiL >"), client.text())
                client.keys("Escape")
                door.settle(0.5)
                client.close()
                self.assertEqual(door.wait_exit(), 0)

    def test_cursor_report_window_size(self):
        for rows, bar_row in ((24, 23), (20, 20)):
            with self.subTest(rows=rows):
                near, far = socket.socketpair()
                door = self.node(2, {"QUELLIX_COM1": "fd:%d" % near.fileno(), "QUELLIX_COM1_CHARSET": "auto"},
                                 pass_fds=(near.fileno(),))
                near.close()
                caller = Screen(far.fileno(), "cp437", 80, rows)
                door.extra_screens.append(caller)
                deadline = time.time() + 10
                while b"\x1b[6n" not in caller.raw and time.time() < deadline:
                    door.pump(0.05)
                far.sendall(b"\x1b[1;3R")  # an 8-bit terminal
                while b"\x1b[999;999H\x1b[6n" not in caller.raw and time.time() < deadline:
                    door.pump(0.05)
                far.sendall(b"\x1b[%d;80R" % rows)
                door.wait_for("ONLINE MESSAGE", caller, timeout=15)
                door.settle(0.5)
                self.assert_fits(caller.screen.display, rows, bar_row)
                far.sendall(b"\x1b[C\x1b[C\r")
                door.wait_for("Choose a node to message", caller)
                far.sendall(b"\r")
                door.wait_for("YAR MaiL >", caller)
                self.assertTrue(caller.row(bar_row).startswith("YAR MaiL >"), caller.text())
                self.assertIn("\u2554", caller.row(1))
                door.kill()
                far.close()


class TallScreens(DoorTest):
    NODES = 32

    def setUp(self):
        """The demo installation on a BBS of 32 nodes, the list's LINES alike."""
        super().setUp()
        self.install_demo(ctl_changes=[(b"LINES=9", b"LINES=%d" % self.NODES)], bbs_type="DOORSYS")
        self.start_bbs(self.NODES, door_nodes=(2,))

    def test_fifty_rows_show_more_nodes_a_page(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        client = TmuxTelnet(listener.getsockname()[1], 50)
        self.addCleanup(client.close)
        conn, _ = listener.accept()
        listener.close()
        drop = self.path("drop2")
        shutil.copytree(os.path.join(SOURCE, "dropfile", "testdata", "doorsys"), drop)
        door = self.start(["/N2", "/P" + drop], env={"CONCORD": "C:\\CONCORD\\", "QUELLIX_DRIVE_C": self.dir,
                                                     "QUELLIX_COM1": "fd:%d" % conn.fileno(), "QUELLIX_COM1_TELNET": "1",
                                                     "QUELLIX_COM1_CHARSET": "utf8"},
                          pass_fds=(conn.fileno(),), console_size=(80, 50))
        conn.close()
        client.wait_for("ONLINE MESSAGE", door)
        door.settle(0.5)
        # The bar keeps its distance from the bottom (row 48 of 50, as 23 of
        # 25), and nodes 1 to 22 fill the rows from STARTY down to it.
        last_node = re.compile(r"^\W*22 ")
        for name, rows in (("caller", client.text().split("\n")), ("console", door.console.screen.display)):
            self.assertIn("\u2554", rows[0], name)  # the screen file as the sysop made it, from row 1
            self.assertIn(BAR, rows[48 - 1], "%s:\n%s" % (name, "\n".join(rows)))
            self.assertRegex(rows[FIRST_ROW - 1 + 2 * 21], last_node, name)
            self.assertFalse(any(re.match(r"^\W*23 ", row) for row in rows), name)
        self.assertIn("Node 2", door.console.row(50))  # the status line on the screen's last row

        open_node_chooser(client, door)
        client.keys("PageDown")  # the next page starts at node 23
        client.wait_until(lambda: re.match(r"^\W*23 ", client.text().split("\n")[FIRST_ROW - 1]),
                          "node 23 did not head the page", door)
        client.keys("Escape")
        door.settle(0.5)
        client.close()
        self.assertEqual(door.wait_exit(), 0)


if __name__ == "__main__":
    main()
