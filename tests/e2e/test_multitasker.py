"""The multitasker line at start-up, for each system the PC can pretend to
run under (QUELLIX_MULTITASKER)."""
from harness import DoorTest, main

CONTROL_FILE = "\r\n".join(
    ["ARROWS=NO", "NODEPATH=", "UPDATE=5000", "COLORS=00,07,14,15,11,12",
     "LINES=2", "STARTY=5", "NODEX=3"]
    + ["FILLER%d=x" % i for i in range(21)] + ["LIGHTBARY=23", ""])

CASES = [
    (None, [], "Dos 5.0+ Detected"),
    ("none", [], "No Multiplexer Detected"),
    ("desqview", [], "DESQview Detected"),
    ("windows", [], "Windows 3.xx Detected"),
    ("os2", [], "OS/2 Detected"),
    ("winnt", [], "Win/NT Detected"),
    ("dos5", [], "Dos 5.0+ Detected"),
    ("dos5", ["/W"], "Dos 5.0 with Network Detected"),
]


class Multitasker(DoorTest):
    def setUp(self):
        super().setUp()
        self.write("quellix.ini", "STATUS ON\r\n")
        self.write("quellix.ctl", CONTROL_FILE)

    def test_start_up_line_of_each_system(self):
        for value, switches, line in CASES:
            with self.subTest(value=value, switches=switches):
                env = {} if value is None else {"QUELLIX_MULTITASKER": value}
                # The line is drawn on the console just before the
                # application clears the screen: it is in what the
                # console's terminal was sent.
                door = self.start(["/F", "/N2"] + switches, env=env)
                door.wait_for("ONLINE MESSAGE")
                self.assertIn(line, door.console.raw.decode("utf-8", errors="replace"))
                door.console.send(b"\r")  # EXIT
                self.assertEqual(door.wait_exit(), 0)


if __name__ == "__main__":
    main()
