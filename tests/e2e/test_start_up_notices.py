"""What the door says at start-up about its settings and the BBS's files:
a bad QUELLIX_* value named once with the values it may take, ending the
start or going on with the default; a node or user file that cannot be read
named once with the path tried."""
import tempfile

from harness import CONTROL_FILE, DoorTest, main


class StartUpNotices(DoorTest):
    def setUp(self):
        super().setUp()
        self.write("quellix.ini", "STATUS ON\r\n")
        self.write("quellix.ctl", CONTROL_FILE)

    def run_door(self, env, goes_on):
        """Runs a local door; EXIT once it lists. Its standard error."""
        with tempfile.TemporaryFile() as errors:
            door = self.start(["/F", "/N1"], env=env, stderr=errors)
            if goes_on:
                door.wait_for("ONLINE MESSAGE")
                door.console.send(b"\r")
            self.assertEqual(door.wait_exit(), 0)
            errors.seek(0)
            return door, errors.read().decode("utf-8", "replace")

    def test_a_bad_setting_is_named_once_with_its_values(self):
        cases = [
            ({"QUELLIX_COM1_CHARSET": "latin1"}, False,
             "ERROR: QUELLIX_COM1_CHARSET=latin1 is not cp437, utf8 or auto"),
            ({"QUELLIX_COM1_TELNET": "yes"}, False, "ERROR: QUELLIX_COM1_TELNET=yes is not 0 (off) or 1 (on)"),
            ({"QUELLIX_INT14": "foo"}, False, "ERROR: QUELLIX_INT14=foo is not fossil, digi or bios"),
            ({"QUELLIX_VIDEO": "svga"}, True, "QUELLIX_VIDEO=svga is not vga, ega, cga or mono: vga is used"),
        ]
        for env, goes_on, line in cases:
            with self.subTest(env=env):
                door, said = self.run_door(env, goes_on)
                self.assertEqual(said.count(line), 1, said)
                self.assertIn(line, door.console.raw.decode("utf-8", "replace"))
                self.assertNotIn("Fossil was not initialized", said)

    def test_a_missing_node_file_is_named_with_the_path_tried(self):
        self.write("userinfo.dat", b"\0" * 510)  # NODEPATH is the door directory: no nodes.dat there
        door, said = self.run_door({}, True)
        self.assertEqual(said.count("The BBS's node file nodes.dat is missing: every node shows DOWN"), 1, said)
        self.assertEqual(said.count("Tried nodes.dat (%s), from NODEPATH in quellix.ctl" % self.path("nodes.dat")),
                         1, said)
        self.assertNotIn("userinfo.dat", said)


if __name__ == "__main__":
    main()
