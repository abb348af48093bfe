"""The program's start and end as a sysop sees them: presence file, EXIT,
missing settings, and the endings through the exit chain."""
import os
import signal

from harness import CONTROL_FILE, DoorTest, main

class Spine(DoorTest):
    def setUp(self):
        super().setUp()
        self.write("quellix.ini", "STATUS ON\r\n")
        self.write("quellix.ctl", CONTROL_FILE)

    def test_exit_from_the_menu_leaves_no_trace(self):
        door = self.start(["/F", "/N2"])
        door.wait_for("ONLINE MESSAGE")
        self.assertTrue(self.exists("whoruns.2"))
        door.console.send("\r")
        self.assertEqual(door.wait_exit(), 0)
        self.assertFalse(self.exists("whoruns.2"))
        self.assertFalse(self.exists("ERROR.LOG"))

    def test_missing_bbs_directory_is_reported_and_nothing_is_created(self):
        door = self.start(["/F", "/N2"], env={"CONCORD": ""})
        self.assertEqual(door.wait_exit(), 0)
        self.assertIn("CONCORD VARiABLE NOT SET !", door.console.text())
        self.assertFalse(self.exists("whoruns.2"))

    def test_missing_control_file_ends_through_the_error_log(self):
        os.remove(self.path("quellix.ctl"))
        door = self.start(["/F", "/N2"])
        self.assertEqual(door.wait_exit(), 2)
        self.assertIn("Run-time error occurred", door.console.text())
        self.assertFalse(self.exists("whoruns.2"))
        with open(self.path("ERROR.LOG"), "rb") as log:
            lines = log.read().split(b"\r\n")
        self.assertIn(b"DOS ERROR      :File not found", lines)
        self.assertEqual(len(lines), 12)  # 11 lines and the end after the last CR LF

    def test_signals_end_the_program_through_the_exit_chain(self):
        for signo in (signal.SIGTERM, signal.SIGHUP):
            door = self.start(["/F", "/N3"])
            door.wait_for("ONLINE MESSAGE")
            self.assertTrue(self.exists("whoruns.3"))
            door.process.send_signal(signo)
            self.assertEqual(door.wait_exit(), 0, signo)
            self.assertFalse(self.exists("whoruns.3"), signo)
            self.assertFalse(self.exists("ERROR.LOG"), signo)

    def test_the_sysops_terminal_hanging_up_ends_a_local_run(self):
        door = self.start(["/F", "/N4"])
        door.wait_for("ONLINE MESSAGE")
        door.console.closed = True
        os.close(door.console.fd)
        self.assertEqual(door.wait_exit(), 0)
        self.assertFalse(self.exists("whoruns.4"))


if __name__ == "__main__":
    main()
