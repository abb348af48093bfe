"""A caller through each serial driver: the PC's FOSSIL (FOSSIL, XFOSSIL), its
DigiBoard driver (DIGI) and the built-in UART driver, on a pty and on a
socket; the caller sees the menu, moves the light bar, leaves with EXIT or
hangs up; and the start-up failure when INT 14h has no driver."""
import os
import socket
import subprocess
import time

from harness import CONTROL_FILE, DoorTest, Screen, main

DOOR_SYS = "\r\n".join(
    ["COM1:", "0", "8", "1", "38400", "Y", "Y", "Y", "Y", "JANE CALLER", "TOWN", "", "", "",
     "100", "1", "", "", "60", "GR", ""])

RIGHT = b"\x1b[C"

DRIVERS = [
    # keyword in quellix.ini, environment, text the console shows at start-up
    ("FOSSIL", {"QUELLIX_FOSSIL_ID": "Test FOSSIL 5"}, "Test FOSSIL 5"),
    ("XFOSSIL", {"QUELLIX_FOSSIL_ID": "bnu look-alike"}, "bnu look-alike"),
    ("DIGI", {"QUELLIX_INT14": "digi", "QUELLIX_DIGI_BOARD": "PC/Xe"}, "XIDOS"),
    ("", {}, None),
]


class SerialDrivers(DoorTest):
    def setUp(self):
        super().setUp()
        self.write("quellix.ctl", CONTROL_FILE)
        self.write("DOOR.SYS", DOOR_SYS)

    def ini(self, keyword):
        lines = ["BBSTYPE DOORSYS", "STATUS ON"] + ([keyword] if keyword else [])
        self.write("quellix.ini", "\r\n".join(lines) + "\r\n")

    def test_caller_moves_the_light_bar_and_leaves_with_exit(self):
        for keyword, env, shown in DRIVERS:
            with self.subTest(driver=keyword or "UART"):
                self.ini(keyword)
                door = self.start(["/N2", "/P" + self.dir], env=dict(env), caller=True)
                door.wait_for_bar("EXIT", door.caller)
                if shown:
                    # The identification goes by on the console before the menu clears it.
                    self.assertIn(shown.encode(), bytes(door.console.raw))
                door.caller.send(RIGHT)
                door.wait_for_bar("VIEW USER", door.caller)
                door.caller.send(b"\x1b[D")
                door.wait_for_bar("EXIT", door.caller)
                door.caller.send(b"\r")
                self.assertEqual(door.wait_exit(), 0)
                self.assertFalse(self.exists("whoruns.2"))

    def test_hanging_up_ends_the_door(self):
        for keyword, env, _ in DRIVERS:
            with self.subTest(driver=keyword or "UART"):
                self.ini(keyword)
                door = self.start(["/N2", "/P" + self.dir], env=dict(env), caller=True)
                door.wait_for("ONLINE MESSAGE", door.caller)
                self.assertTrue(self.exists("whoruns.2"))
                door.hang_up()
                self.assertEqual(door.wait_exit(), 0)
                self.assertIn("Carrier Dropped, returning to BBS.", door.console.text())
                self.assertFalse(self.exists("whoruns.2"))

    def test_caller_on_a_socket(self):
        for keyword, env, _ in DRIVERS:
            with self.subTest(driver=keyword or "UART"):
                self.ini(keyword)
                near, far = socket.socketpair()
                env = dict(env, QUELLIX_COM1="fd:%d" % near.fileno())
                door = self.start(["/N2", "/P" + self.dir], env=env, pass_fds=(near.fileno(),))
                near.close()
                caller = Screen(far.fileno(), "cp437")
                door.extra_screens.append(caller)
                door.wait_for("ONLINE MESSAGE", caller)
                caller.send(RIGHT)
                door.wait_for_bar("VIEW USER", caller)
                far.shutdown(socket.SHUT_RDWR)
                far.close()
                caller.closed = True
                self.assertEqual(door.wait_exit(), 0)
                self.assertIn("Carrier Dropped, returning to BBS.", door.console.text())
                self.assertFalse(self.exists("whoruns.2"))

    def test_caller_on_stdio(self):
        # The program's own terminal is the caller's line; the local console
        # stays headless.
        for keyword, env, _ in DRIVERS:
            with self.subTest(driver=keyword or "UART"):
                self.ini(keyword)
                door = self.start(["/N2", "/P" + self.dir], env=dict(env, QUELLIX_COM1="stdio"))
                door.wait_for_bar("EXIT")
                door.console.send(RIGHT)
                door.wait_for_bar("VIEW USER")
                door.console.send(b"\x1b[D")
                door.wait_for_bar("EXIT")
                door.console.send(b"\r")
                self.assertEqual(door.wait_exit(), 0)
                self.assertFalse(self.exists("whoruns.2"))

    def test_a_driver_that_does_not_answer_stops_the_door(self):
        fossil = ["Fossil was not initialized properly! You should change to INTERNAL",
                  "communications routines."]
        cases = [
            # keyword, INT 14h driver, caller line, texts
            ("FOSSIL", "bios", True, fossil),                # no FOSSIL: 04h gives no signature
            ("FOSSIL", "fossil", False, fossil + ["COM1: QUELLIX_COM1 is not set"]),  # no line behind COM1
            ("DIGI", "digi", False, ["DigiDriver was not initialized properly!"]),
        ]
        for keyword, driver, caller, texts in cases:
            with self.subTest(driver=keyword, int14=driver, caller=caller):
                self.ini(keyword)
                started = time.monotonic()
                door = self.start(["/N2", "/P" + self.dir], env={"QUELLIX_INT14": driver}, caller=caller)
                for text in texts:
                    door.wait_for(text)
                self.assertEqual(door.wait_exit(), 0)
                self.assertGreaterEqual(time.monotonic() - started, 2.5)
                self.assertNotIn("ONLINE MESSAGE", door.console.text())
                self.assertFalse(self.exists("whoruns.2"))

    def test_without_a_driver_xfossil_and_digi_see_no_carrier(self):
        # Neither asks the driver for a signature; a status call that nobody
        # answers shows no carrier, and the door ends as on a hang-up.
        for keyword in ("XFOSSIL", "DIGI"):
            with self.subTest(driver=keyword):
                self.ini(keyword)
                door = self.start(["/N2", "/P" + self.dir], env={"QUELLIX_INT14": "bios"}, caller=True)
                self.assertEqual(door.wait_exit(), 0)
                self.assertIn("Carrier Dropped, returning to BBS.", door.console.text())
                self.assertFalse(self.exists("whoruns.2"))

if __name__ == "__main__":
    main()
