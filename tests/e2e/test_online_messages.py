"""Two copies of the program on nodes 1 and 2 of the simulated Concord BBS:
node 2 sends an online message to node 1, node 1 shows it and deletes the
file; the list follows what the simulated BBS changes. A message to a full
NODEPATH is not sent, and the sender is told so."""
import errno
import os
import re
import shutil
import subprocess
import time
import unittest

from harness import SIM, SOURCE, DoorTest, can_mount, main

# The console is an xterm in keypad mode.
RIGHT, LEFT, DOWN = b"\x1bOC", b"\x1bOD", b"\x1bOB"
LIST_ROWS = range(4, 22)  # the demo layout: 9 nodes from row 4, two rows each
MENU_BAR = " EXIT   VIEW USER   ONLINE MESSAGE "  # from column 24 of row 23


class Nodes(DoorTest):
    """The demo installation with the simulated BBS in CONCORD/."""

    def setUp(self):
        super().setUp()
        # A quicker refresh than the demo's, so the test sees the BBS change.
        self.install_demo(ctl_changes=[(b"UPDATE=50", b"UPDATE=10")])
        self.start_bbs()

    def node(self, number, caller=False):
        env = {"CONCORD": "C:\\CONCORD\\", "QUELLIX_DRIVE_C": self.dir}
        if caller:
            # A caller on COM1 with the DOOR.SYS of the drop-file fixtures.
            drop = self.path("drop%d" % number)
            shutil.copytree(os.path.join(SOURCE, "dropfile", "testdata", "doorsys"), drop)
            with open(self.path("quellix.ini"), "ab") as f:
                f.write(b"BBSTYPE DOORSYS\r\n")
            door = self.start(["/N%d" % number, "/P" + drop], env=env, caller=True)
            door.wait_for("ONLINE MESSAGE", door.caller, timeout=15)
        else:
            door = self.start(["/F", "/N%d" % number], env=env)
            door.wait_for("ONLINE MESSAGE", timeout=15)
        return door

    @staticmethod
    def send_message(door, choose, text):
        """From the menu bar on EXIT: ONLINE MESSAGE, the node the keys
        choose, the text; until the sender sees it sent."""
        for key, item in ((RIGHT, "VIEW USER"), (RIGHT, "ONLINE MESSAGE")):
            door.console.send(key)
            door.wait_for_bar(item)
        door.console.send("\r")
        door.wait_for("Choose a node to message")
        door.console.send(choose)
        door.wait_for("YAR MaiL >")
        door.console.send(text + "\r")
        door.wait_for("Message sent!")


class OnlineMessages(Nodes):
    @staticmethod
    def list_text(door):
        return "\n".join(door.console.row(r) for r in LIST_ROWS)

    def test_node_two_messages_node_one(self):
        one = self.node(1)
        two = self.node(2)

        self.send_message(two, "\r", "hello node one")  # the cursor starts on node 1

        one.wait_for("Online message from SYSTEM MAINTENANCE,line #2", timeout=10)
        one.wait_for("hello node one")
        self.assertIn("\u2500" * 79, one.console.row(2))  # the rule under the heading
        one.console.send("x")
        one.wait_for("ONLINE MESSAGE")
        deadline = time.time() + 5
        while self.exists(os.path.join("CONCORD", "TOLINE.1")) and time.time() < deadline:
            one.pump(0.05)
        self.assertFalse(self.exists(os.path.join("CONCORD", "TOLINE.1")))
        # Nothing but the message file was left in the BBS directory.
        leftovers = [n for n in os.listdir(self.path("CONCORD")) if n.upper().startswith("TOLINE")]
        self.assertEqual(leftovers, [])

        # Both nodes show each other running this program.
        one.wait_until(lambda: all("Watching who's online" in one.console.row(row) for row in (5, 7)),
                       "the list does not show both nodes")

        one.wait_for_bar("EXIT")  # the menu bar is back on EXIT after the message
        one.console.send("\r")
        for key, item in ((LEFT, "VIEW USER"), (LEFT, "EXIT")):  # the sender's bar stays on ONLINE MESSAGE
            two.console.send(key)
            two.wait_for_bar(item)
        two.console.send("\r")
        for door in (one, two):
            self.assertEqual(door.wait_exit(), 0)
        self.assertFalse(self.exists("whoruns.1"))
        self.assertFalse(self.exists("whoruns.2"))

    def test_a_reply_with_r_reaches_the_sender_and_m_shows_the_calls_messages(self):
        one = self.node(1)
        two = self.node(2)
        self.send_message(one, DOWN + b"\r", "are you there")  # node 2

        two.wait_for("Online message from SYSTEM MAINTENANCE,line #1", timeout=10)
        two.wait_for("R = RePLY")
        two.console.send("r")
        two.wait_for("Reply to node 1:")
        two.wait_for("YAR MaiL >")
        two.console.send("yes I am\r")
        two.wait_for("Message sent!")
        two.wait_for_bar("EXIT")

        one.wait_for("Online message from SYSTEM MAINTENANCE,line #2", timeout=10)
        one.wait_for("yes I am")
        one.console.send("x")
        one.wait_for_bar("ONLINE MESSAGE")
        one.console.send("m")
        one.wait_for("Online messages of this call")
        one.wait_until(lambda: re.match(r"\d\d:\d\d  to .+, node 2: are you there$", one.console.row(3).rstrip())
                       and re.match(r"\d\d:\d\d  from SYSTEM MAINTENANCE, node 2: yes I am$",
                                    one.console.row(4).rstrip()),
                       "the call's messages are not listed, newest last")
        one.console.send("x")
        one.wait_for_bar("ONLINE MESSAGE")

        two.console.send("\r")
        for key, item in ((LEFT, "VIEW USER"), (LEFT, "EXIT")):
            one.console.send(key)
            one.wait_for_bar(item)
        one.console.send("\r")
        for door in (one, two):
            self.assertEqual(door.wait_exit(), 0)

    def test_a_message_another_program_wrote_is_shown_and_deleted(self):
        one = self.node(1)
        one.wait_for_bar("EXIT")
        message = os.path.join("CONCORD", "TOLINE.1")
        self.write(message, b"/MESSAGE,THE BBS,5,SYSOP/\r\nfrom the bbs\r\n/END/\r\n")
        one.wait_for("Online message from THE BBS,line #5", timeout=10)
        one.wait_for("from the bbs")
        one.console.send("\r")
        one.wait_for_bar("EXIT")
        one.wait_until(lambda: not self.exists(message), "the message file stays")
        one.console.send("\r")
        self.assertEqual(one.wait_exit(), 0)

    def test_a_remote_caller_receives_a_message(self):
        one = self.node(1, caller=True)
        two = self.node(2)
        # The caller's terminal gets the list in CP437 with its frame.
        self.assertIn("\u2554", one.caller.row(1))
        self.assertIn("01  SYSTEM MAINTENANCE", one.caller.text())

        self.send_message(two, "\r", "hi caller")

        one.wait_for("Online message from SYSTEM MAINTENANCE,line #2", one.caller, timeout=10)
        one.wait_for("hi caller", one.caller)
        one.caller.send("x")
        one.wait_for("ONLINE MESSAGE", one.caller)
        deadline = time.time() + 5
        while self.exists(os.path.join("CONCORD", "TOLINE.1")) and time.time() < deadline:
            one.pump(0.05)
        self.assertFalse(self.exists(os.path.join("CONCORD", "TOLINE.1")))
        one.wait_for_bar("EXIT", one.caller)
        one.caller.send("\r")
        self.assertEqual(one.wait_exit(), 0)

    def test_profile_of_a_caller_from_the_user_base(self):
        one = self.node(1)
        self.node(2)
        one.console.send(RIGHT)
        one.wait_for_bar("VIEW USER")
        one.console.send("\r")
        one.wait_for("Choose a node with the cursor keys")
        one.console.send(DOWN + b"\r")  # node 2
        one.wait_for("ViEWiNG USER", timeout=10)
        one.wait_for("Birtdate  : ")  # the profile's last line: the lines above it are all in
        profile = one.console.text()
        for line in ("Name      : SYSTEM MAINTENANCE", "Handle    : Sysop", "Security  : 255"):
            self.assertIn(line, profile)
        one.console.send("x")     # closes the profile
        one.wait_until(lambda: "ViEWiNG USER" not in one.console.text(), "the profile stays")
        one.console.send(b"\x1b")  # leaves VIEW USER
        one.wait_for_bar("VIEW USER")
        one.console.send(LEFT)
        one.wait_for_bar("EXIT")
        one.console.send("\r")
        self.assertEqual(one.wait_exit(), 0)

    def test_list_follows_the_bbs(self):
        one = self.node(1)
        one.wait_for_bar("EXIT")  # drawn after the list
        first = self.list_text(one)
        self.assertIn("01  SYSTEM MAINTENANCE", first)
        self.assertRegex(first, re.compile(r"0[3-9]  \S"))
        deadline = time.time() + 20
        changed = first
        while changed == first and time.time() < deadline:
            one.pump(0.1)
            changed = self.list_text(one)
        self.assertNotEqual(changed, first, "the list never changed")
        one.console.send("\r")
        self.assertEqual(one.wait_exit(), 0)


@unittest.skipUnless(can_mount(), "needs the right to mount a small file system")
class FullNodePath(Nodes):
    """NODEPATH on a small file system of its own that runs out of room or
    of inodes: the sender is told that the message was not sent, no work
    file stays behind, and the call goes on."""

    def start_bbs(self):
        self.concord = self.path("CONCORD")
        os.mkdir(self.concord)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,nr_inodes=64", "tmpfs", self.concord], check=True)
        # Cleanups run last first: the mount goes before the directory.
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.addCleanup(subprocess.run, ["umount", "-l", self.concord])
        # The BBS's files once, not a BBS that keeps writing: its writes
        # would take and give back the room the test fills.
        subprocess.run([SIM, "--dir", self.concord, "--nodes", "9", "--seed", "5",
                        "--door-node", "1", "--door-node", "2", "--once"], check=True)

    def fill_blocks(self):
        filler = os.path.join(self.concord, "filler")
        with open(filler, "wb", buffering=0) as f:
            try:
                while f.write(b"\0" * 4096):
                    pass
            except OSError as error:
                self.assertEqual(error.errno, errno.ENOSPC)
        return lambda: os.remove(filler)

    def fill_inodes(self):
        names = []
        try:
            while True:
                name = os.path.join(self.concord, "inode%d" % len(names))
                open(name, "wb").close()
                names.append(name)
        except OSError as error:
            self.assertEqual(error.errno, errno.ENOSPC)
        return lambda: [os.remove(name) for name in names]

    def send_to_node_one(self, door, text):
        for key in (RIGHT, RIGHT, b"\r"):  # ONLINE MESSAGE, however often chosen before
            door.console.send(key)
            door.settle(0.3)
        door.wait_for("Choose a node to message")
        door.console.send("\r")
        door.wait_for("YAR MaiL >")
        door.console.send(text + "\r")

    def back_on_the_menu_bar(self, door):
        deadline = time.time() + 10
        while door.console.row(23)[23:58] != MENU_BAR and time.time() < deadline:
            door.pump(0.05)
        self.assertEqual(door.console.row(23)[23:58], MENU_BAR, door.console.text())

    def test_a_message_to_a_full_node_path_is_not_sent_and_the_call_goes_on(self):
        two = self.node(2)
        message_file = os.path.join(self.concord, "TOLINE.1")
        for fill in (self.fill_blocks, self.fill_inodes):
            with self.subTest(fill.__name__):
                make_room = fill()
                self.send_to_node_one(two, "lost")
                two.wait_for("Message not sent!")
                self.back_on_the_menu_bar(two)
                self.assertEqual([n for n in os.listdir(self.concord) if n.upper().startswith("TOL")], [])
                self.assertIsNone(two.process.poll())

                make_room()
                self.send_to_node_one(two, "kept")
                two.wait_for("Message sent!")
                self.back_on_the_menu_bar(two)
                with open(message_file, "rb") as f:
                    self.assertEqual(f.read().split(b"\r\n")[1], b"kept")
                os.remove(message_file)
        for key in (LEFT, LEFT, b"\r"):  # EXIT
            two.console.send(key)
            two.settle(0.3)
        self.assertEqual(two.wait_exit(), 0)


if __name__ == "__main__":
    main()
