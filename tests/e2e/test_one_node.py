"""Two doors started on one node: the second says so and ends, the first
runs on with its presence file; a file left by a door that was killed
blocks nothing; /NFREE gives a door the first node no other door runs on."""
import os
import signal
import tempfile

from harness import CONTROL_FILE, DoorTest, main


class OneNode(DoorTest):
    def setUp(self):
        super().setUp()
        self.write("quellix.ini", "STATUS ON\r\n")
        self.write("quellix.ctl", CONTROL_FILE)

    def door(self, *args, **kwargs):
        door = self.start(["/F"] + list(args), **kwargs)
        door.wait_for("ONLINE MESSAGE")
        return door

    def test_a_second_door_on_a_node_says_so_and_ends(self):
        first = self.door("/N1")
        with tempfile.TemporaryFile() as errors:
            second = self.start(["/F", "/N1"], stderr=errors)
            self.assertEqual(second.wait_exit(), 0)
            errors.seek(0)
            said = errors.read().decode()
        taken = "ERROR: Node 1 is taken: another QUELLIX runs on it (it holds %s)" % self.path("whoruns.1")
        self.assertEqual(said.count(taken), 1, said)
        self.assertIn("Node 1 is taken", second.console.raw.decode("utf-8", "replace"))
        self.assertTrue(self.exists("whoruns.1"))   # the first door's, left alone
        first.console.send(b"\r")                   # the first runs on: EXIT
        self.assertEqual(first.wait_exit(), 0)
        self.assertFalse(self.exists("whoruns.1"))

    def test_a_file_left_by_a_killed_door_blocks_nothing(self):
        killed = self.door("/N1")
        os.killpg(killed.process.pid, signal.SIGKILL)
        killed.process.wait()
        self.assertTrue(self.exists("whoruns.1"))
        again = self.door("/N1")
        again.console.send(b"\r")
        self.assertEqual(again.wait_exit(), 0)
        self.assertFalse(self.exists("whoruns.1"))

    def test_free_node_takes_the_first_node_no_door_runs_on(self):
        first = self.door("/N1")
        self.write("whoruns.2", "")  # left behind by a door that died: free
        second = self.door("/NFREE")
        second.wait_for("Node 2")   # the status line
        third = self.start(["/F", "/NFREE"])  # CONTROL_FILE has LINES=2
        self.assertEqual(third.wait_exit(), 0)
        self.assertIn("No free node: QUELLIX runs on every node from 1 to LINES (2)", third.console.text())
        for door in (second, first):
            door.console.send(b"\r")
            self.assertEqual(door.wait_exit(), 0)
        self.assertFalse(self.exists("whoruns.1") or self.exists("whoruns.2"))


if __name__ == "__main__":
    main()
