"""The sysop's status line and function keys during a remote call, as the
sysop at the console and the caller on COM1 see them."""
import os

from harness import DoorTest, bar_item, main

CONTROL_FILE = "\r\n".join(
    ["ARROWS=NO", "NODEPATH=", "UPDATE=5000", "COLORS=00,07,14,15,11,12",
     "LINES=2", "STARTY=5", "NODEX=3"]
    + ["FILLER%d=x" % i for i in range(21)] + ["LIGHTBARY=23", ""])

DOOR_SYS = "\r\n".join(
    ["COM1:", "0", "8", "1", "38400", "Y", "Y", "Y", "Y", "JANE CALLER", "TOWN", "", "", "",
     "100", "1", "", "", "60", "GR", ""])

# Function keys as an xterm sends them to the door's console.
F1, F2, F7, F8, F10 = b"\x1bOP", b"\x1bOQ", b"\x1b[18~", b"\x1b[19~", b"\x1b[21~"
HELP = " F1=Help Toggle \u2502 F2=Chat \u2502 F7=+5Min \u2502 F8=-5Min \u2502 F10=Eject \u2502"
FAREWELL = "The SYSOP has terminated the game and is returning you to the BBS!"
BANNER = " The SYSOP wants to chat with you."
TIME_UP = "Your time limit is up, returning to BBS."


def hue(cell):
    """The colour of a cell as one of a few names, whichever way the
    terminal was told it (bold + normal colour, bright colour, palette)."""
    name = str(cell.fg).lower()
    for colour, names in (("yellow", ("brown", "yellow", "brightyellow", "brightbrown", "ffff55")),
                          ("cyan", ("cyan", "brightcyan", "55ffff"))):
        if name in names:
            return colour
    return name


class SysopKeys(DoorTest):
    minutes = 60

    def setUp(self):
        super().setUp()
        self.write("quellix.ini", "BBSTYPE DOORSYS\r\nSTATUS ON\r\n")
        self.write("quellix.ctl", CONTROL_FILE)
        self.write("DOOR.SYS", DOOR_SYS.replace("\r\n60\r\n", "\r\n%d\r\n" % self.minutes))
        self.door = self.start(["/N2", "/P" + self.dir], caller=True)
        self.door.wait_for("ONLINE MESSAGE")
        self.door.wait_for("ONLINE MESSAGE", screen=self.door.caller)

    def status(self):
        return self.door.console.row(25)

    def time_field(self):
        return self.status()[73:].strip()

    def wait_status(self, minutes=None, timeout=5.0):
        """Waits until the status line shows the name and a time (with the
        given minutes), and returns the time field."""
        import time
        deadline = time.time() + timeout
        while time.time() < deadline:
            field = self.time_field()
            if self.status().startswith("JANE CALLER") and ":" in field and (
                    minutes is None or field.split(":")[0] == minutes):
                return field
            self.door.pump(0.05)
        self.fail("no status line with %s minutes; it reads %r" % (minutes, self.status()))

    def caller_key(self, key=b"x"):
        """A key from the caller: the door reads it in its key wait, which
        updates the status line on its first poll (wait_status waits for it)."""
        self.door.caller.send(key)

    def wait_row(self, screen, row, text, timeout=5.0):
        import time
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text in screen.row(row):
                return
            self.door.pump(0.05)
        self.fail("%r not on row %d; it reads %r" % (text, row, screen.row(row)))

    def test_status_line_shows_name_title_node_and_time(self):
        self.caller_key()
        minutes, seconds = self.wait_status().split(":")
        status = self.status()
        self.assertTrue(status.startswith("JANE CALLER"), status)
        title = "QUELLIX - Node 2"
        self.assertEqual(status.index(title), 40 - len(title) // 2 - 1, status)
        self.assertEqual(minutes, "59")
        self.assertTrue(1 <= int(seconds) <= 60, seconds)
        # The caller never sees the status line.
        self.assertNotIn("JANE CALLER", self.door.caller.text())

    def test_help_line_and_the_time_keys(self):
        self.caller_key()
        self.wait_status("59")
        self.door.console.send(F1)
        self.wait_row(self.door.console, 25, HELP)
        self.door.console.send(F1)
        self.door.console.send(F7)
        self.caller_key()
        self.wait_status("64")
        self.door.console.send(F8)
        self.door.console.send(F8)
        self.caller_key()
        self.wait_status("54")

    def test_chat_both_sides_type_and_esc_from_either_ends_it(self):
        console, caller = self.door.console, self.door.caller
        items = ["EXIT", "VIEW USER", "ONLINE MESSAGE"]
        for chosen, ender in enumerate((caller, console)):
            console.send(F2)
            self.wait_row(console, 19, BANNER)
            self.wait_row(caller, 19, BANNER)
            caller.send(b"hello ")
            self.wait_row(console, 20, "hello")  # the sysop types after it
            console.send(b"sysop")
            for screen in (console, caller):
                self.wait_row(screen, 20, "hello sysop")
                row = screen.row(20)
                # The caller types in yellow, the sysop in light cyan.
                self.assertEqual(hue(screen.cell(row.index("h") + 1, 20)), "yellow")
                self.assertEqual(hue(screen.cell(row.index("s") + 1, 20)), "cyan")
            ender.send(b"\x1b")
            # The list and the whole menu bar come back on both screens, the
            # bar on the item it was on.
            for screen in (console, caller):
                self.door.wait_until(lambda: "EXIT   VIEW USER   ONLINE MESSAGE" in screen.row(23)
                                     and BANNER not in screen.text() and bar_item(screen) == items[chosen],
                                     "the menu bar is not back", screen=screen)
            caller.send(b"\x1b[C")
            for screen in (console, caller):
                self.door.wait_until(lambda: bar_item(screen) == items[chosen + 1], "the bar did not move",
                                     screen=screen)
            self.assertIsNone(self.door.process.poll())
        console.send(F1)  # the menu still takes the sysop's keys
        self.wait_row(console, 25, HELP)

    def test_eject_says_farewell_and_ends_with_exit_code_zero(self):
        self.door.console.send(F10)
        self.assertEqual(self.door.wait_exit(), 0)
        self.assertIn(FAREWELL, self.door.caller.text())
        self.assertIn(FAREWELL, self.door.console.text())
        self.assertFalse(self.exists("whoruns.2"))
        self.assertFalse(self.exists("ERROR.LOG"))


class TimeLimit(SysopKeys):
    """A one-minute call that waits in the door's key wait (a chat) runs out
    of time there: the status line counts down, then the call ends."""
    minutes = 1

    def test_the_call_ends_when_the_time_is_up(self):
        import time
        started = time.time()
        self.door.console.send(F2)
        self.wait_status("0")
        self.assertEqual(self.door.wait_exit(timeout=75), 0)
        self.assertGreater(time.time() - started, 50)
        self.assertIn(TIME_UP, self.door.caller.text())
        self.assertFalse(self.exists("whoruns.2"))
        self.assertFalse(self.exists("ERROR.LOG"))

    # The other cases need more than a minute's call.
    test_status_line_shows_name_title_node_and_time = None
    test_help_line_and_the_time_keys = None
    test_chat_both_sides_type_and_esc_from_either_ends_it = None
    test_eject_says_farewell_and_ends_with_exit_code_zero = None


class TimeLimitWithoutStatusLine(DoorTest):
    """STATUS OFF only leaves the status line undrawn: a one-minute call
    still ends when its minute is up, and the caller is told why."""

    def test_the_call_ends_when_the_time_is_up(self):
        import time
        self.write("quellix.ini", "BBSTYPE DOORSYS\r\nSTATUS OFF\r\n")
        self.write("quellix.ctl", CONTROL_FILE)
        self.write("DOOR.SYS", DOOR_SYS.replace("\r\n60\r\n", "\r\n1\r\n"))
        started = time.time()
        door = self.start(["/N2", "/P" + self.dir], caller=True)
        door.wait_for("ONLINE MESSAGE", screen=door.caller)
        self.assertEqual(door.wait_exit(timeout=75), 0)
        self.assertGreater(time.time() - started, 50)
        self.assertIn(TIME_UP, door.caller.text())
        self.assertNotIn("JANE CALLER", door.console.row(25))


if __name__ == "__main__":
    main()
