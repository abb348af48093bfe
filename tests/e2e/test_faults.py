"""Faults a door meets on a live BBS: the caller hangs up in every state of
the program, the BBS or a sysop sends a signal, the disk is full or read-only,
nodes.dat changes under the reader, and nine nodes pass messages to each
other at once. The program must end the way the design says, leave no trace
and never spin."""
import os
import shutil
import subprocess
import time

from harness import BUILD, SOURCE, DoorTest, main

SIM = os.path.join(BUILD, "tools", "concord-sim", "concord-sim")

DOOR_SYS = "\r\n".join(
    ["COM1:", "0", "8", "1", "38400", "Y", "Y", "Y", "Y", "JANE CALLER", "TOWN", "", "", "",
     "100", "1", "", "", "60", "GR", ""])

# The caller's cursor keys, and the console's (an xterm in keypad mode).
CALLER_RIGHT = b"\x1b[C"
CONSOLE_F2 = b"\x1bOQ"

# Processor time a door may use between the hang-up and its end: ending
# takes milliseconds; a door that spins until something gives up burns a
# whole second per second.
ENDING_CPU_SECONDS = 0.5


def control_file(**settings):
    """The demo's control file with some settings changed."""
    with open(os.path.join(SOURCE, "demo", "quellix.ctl"), "rb") as f:
        lines = f.read().split(b"\r\n")
    for keyword, value in settings.items():
        prefix = keyword.encode() + b"="
        found = [i for i, line in enumerate(lines) if line.startswith(prefix)]
        assert found, keyword
        lines[found[0]] = prefix + value.encode("cp437")
    return b"\r\n".join(lines)


class FaultTest(DoorTest):
    """An installation with the BBS files of a simulated Concord BBS whose
    nodes 1 and 2 run this program."""

    NODES = 3

    def setUp(self):
        super().setUp()
        self.concord = self.path("CONCORD")
        subprocess.run([SIM, "--dir", self.concord, "--nodes", str(self.NODES), "--seed", "5",
                        "--door-node", "1", "--door-node", "2", "--once"], check=True)
        shutil.copy(os.path.join(SOURCE, "demo", "WHO.ANS"), self.dir)
        self.write("quellix.ctl", control_file(UPDATE="10"))
        self.write("quellix.ini", "BBSTYPE DOORSYS\r\nSTATUS ON\r\n")
        self.write("DOOR.SYS", DOOR_SYS)

    def env(self):
        return {"CONCORD": "C:\\CONCORD\\", "QUELLIX_DRIVE_C": self.dir}

    def caller_door(self, node=2):
        door = self.start(["/N%d" % node, "/P" + self.dir], env=self.env(), caller=True)
        return door

    def local_door(self, node):
        return self.start(["/F", "/N%d" % node], env=self.env())

    def wait_ended(self, door, timeout=5.0):
        """Waits for the door's end; its exit code and the processor time
        it used from this call until it ended."""
        start = door.cpu_seconds()
        deadline = time.time() + timeout
        while time.time() < deadline:
            door.pump(0.05)
            # Looked at before it is reaped, so that its times can still be read.
            ended = os.waitid(os.P_PID, door.process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
            if ended is not None:
                used = door.cpu_seconds() - start
                return door.wait_exit(), used
        self.fail("the door did not end within %.0f s; console:\n%s" % (timeout, door.console.text()))

    def assert_clean_end(self, door, node=2):
        code, used = self.wait_ended(door)
        self.assertEqual(code, 0, door.console.text())
        self.assertLess(used, ENDING_CPU_SECONDS)
        self.assertFalse(self.exists("whoruns.%d" % node))
        self.assertFalse(self.exists("ERROR.LOG"))


class HangUp(FaultTest):
    def menu(self, door):
        door.wait_for("ONLINE MESSAGE", door.caller, timeout=15)
        door.settle(0.3)

    def test_in_the_menu(self):
        door = self.caller_door()
        self.menu(door)
        door.hang_up()
        self.assert_clean_end(door)

    def test_in_the_menu_without_arrows_or_refresh(self):
        # Nothing is written while the menu waits: the hang-up must still be seen.
        self.write("quellix.ctl", control_file(UPDATE="5000", ARROWS="NO"))
        door = self.caller_door()
        self.menu(door)
        door.settle(1.0)
        door.hang_up()
        self.assert_clean_end(door)

    def test_in_the_view_user_node_selection(self):
        door = self.caller_door()
        self.menu(door)
        door.caller.send(CALLER_RIGHT + b"\r")
        door.wait_for("Choose a node with the cursor keys", door.caller)
        door.settle(1.0)  # the caption is drawn: the door waits for a key
        door.hang_up()
        self.assert_clean_end(door)

    def test_in_a_profile(self):
        door = self.caller_door()
        self.menu(door)
        door.caller.send(CALLER_RIGHT + b"\r")
        door.wait_for("Choose a node with the cursor keys", door.caller)
        door.caller.send(b"\r")  # node 1: SYSTEM MAINTENANCE
        door.wait_for("ViEWiNG USER", door.caller)
        door.wait_for("HIT ENTER", door.caller)
        door.hang_up()
        self.assert_clean_end(door)

    def test_in_the_message_line_editor(self):
        door = self.caller_door()
        self.menu(door)
        door.caller.send(CALLER_RIGHT + CALLER_RIGHT + b"\r")
        door.wait_for("Choose a node to message", door.caller)
        door.caller.send(b"\r")
        door.wait_for("YAR MaiL >", door.caller)
        door.caller.send(b"half a line")
        door.wait_for("half a line", door.caller)
        door.settle(1.0)
        door.hang_up()
        self.assert_clean_end(door)
        self.assertEqual([n for n in os.listdir(self.concord) if n.upper().startswith("TOLINE")], [])

    def test_in_a_sysop_chat(self):
        door = self.caller_door()
        self.menu(door)
        door.console.send(CONSOLE_F2)
        door.wait_for("The SYSOP wants to chat with you.", door.caller)
        door.caller.send(b"hello")
        door.wait_for("hello", door.console)
        door.hang_up()
        self.assert_clean_end(door)

    def test_while_a_large_screen_file_is_shown(self):
        # Far more than the line can carry in the test's time.
        block = b"".join(b"\x1b[1;3%dmline %05d of the big screen file\r\n" % (i % 8, i) for i in range(20000))
        self.write("BIG.ANS", block)
        self.write("quellix.ctl", control_file(UPDATE="10", ANSI="BIG"))
        door = self.caller_door()
        door.wait_for("of the big screen file", door.caller, timeout=15)
        door.hang_up()
        self.assert_clean_end(door)

    def test_while_an_incoming_message_is_shown(self):
        door = self.caller_door()
        self.menu(door)
        with open(os.path.join(self.concord, "TOLINE.2"), "wb") as f:
            f.write(b"/MESSAGE,SYSTEM MAINTENANCE,1,JANE CALLER/\r\nare you there?\r\n/END/\r\n")
        door.wait_for("are you there?", door.caller)
        door.wait_for("HIT ENTER", door.caller)
        door.hang_up()
        self.assert_clean_end(door)


if __name__ == "__main__":
    main()
