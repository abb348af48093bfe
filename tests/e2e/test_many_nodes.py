"""A BBS of 32 nodes: the list shows them a page at a time, a caller on
node 1 pages to node 27 with PgDn and the cursor keys and sends it an online
message, and the door on node 27 shows it."""
import os
import re
import shutil
import time

from harness import SOURCE, DoorTest, main

RIGHT, UP, PGDN = b"\x1b[C", b"\x1b[A", b"\x1b[6~"
NODES = 32
FIRST_ROW = 4  # the demo layout: STARTY 4, the menu bar on row 23: nine nodes a page


class ManyNodes(DoorTest):
    def setUp(self):
        super().setUp()
        self.install_demo(ctl_changes=[(b"LINES=9", b"LINES=%d" % NODES)])
        self.start_bbs(NODES, door_nodes=(1, 27))
        self.env = {"CONCORD": "C:\\CONCORD\\", "QUELLIX_DRIVE_C": self.dir}

    def caller_on_node_one(self):
        drop = self.path("drop1")
        shutil.copytree(os.path.join(SOURCE, "dropfile", "testdata", "doorsys"), drop)
        with open(self.path("quellix.ini"), "ab") as f:
            f.write(b"BBSTYPE DOORSYS\r\n")
        door = self.start(["/N1", "/P" + drop], env=self.env, caller=True)
        door.wait_for("ONLINE MESSAGE", door.caller, timeout=15)
        return door

    def wait_for_first_listed(self, door, number):
        """Waits until the list's first row is the node's (behind the screen file's frame)."""
        first = re.compile(r"^\W*%02d " % number)
        deadline = time.time() + 10
        while not first.match(door.caller.row(FIRST_ROW)) and time.time() < deadline:
            door.pump(0.05)
        self.assertRegex(door.caller.row(FIRST_ROW), first, door.caller.text())

    def test_the_caller_pages_to_node_27_and_messages_it(self):
        receiver = self.start(["/F", "/N27"], env=self.env)
        receiver.wait_for("ONLINE MESSAGE", timeout=15)
        self.assertRegex(receiver.console.row(FIRST_ROW), r"^\W*01 ")
        self.assertRegex(receiver.console.row(FIRST_ROW + 16), r"^\W*09 ")
        self.assertNotRegex(receiver.console.row(FIRST_ROW + 18), r"^\W*10 ")

        caller = self.caller_on_node_one()
        caller.caller.send(RIGHT + RIGHT + b"\r")  # ONLINE MESSAGE
        caller.wait_for("Choose a node to message", caller.caller)
        caller.caller.send(PGDN)
        self.wait_for_first_listed(caller, 10)
        caller.caller.send(PGDN + PGDN)  # node 28, on the last page
        self.wait_for_first_listed(caller, 28)
        # A BBS of 32 nodes: no node past them on the last page.
        past = re.compile(r"^\W*(3[3-9]|[4-9]\d) ")
        self.assertFalse(any(past.match(caller.caller.row(row)) for row in range(1, 26)), caller.caller.text())
        caller.caller.send(UP)  # back past the page's first node: node 27's page
        self.wait_for_first_listed(caller, 19)
        caller.wait_for("27  SYSTEM MAINTENANCE", caller.caller)
        self.assertIn("27  SYSTEM MAINTENANCE", caller.caller.row(FIRST_ROW + 16))
        caller.caller.send(b"\r")
        caller.wait_for("YAR MaiL >", caller.caller)
        caller.caller.send(b"hello node 27\r")
        caller.wait_for("Message sent!", caller.caller)

        receiver.wait_for("Online message from JANE QDOE,line #1", timeout=10)
        receiver.wait_for("hello node 27")
        receiver.console.send("x")
        receiver.wait_for("ONLINE MESSAGE")


if __name__ == "__main__":
    main()
