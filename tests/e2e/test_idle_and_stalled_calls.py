"""Calls that nobody moves on: the status line and the time limit in the
menu, an idle caller, a caller line that stops taking output, keys that
stand for nothing, and start-up with the caller on stdio."""
import os
import subprocess
import time

from harness import Door, DoorTest, QUELLIX, main

DOOR_SYS = "\r\n".join(
    ["COM1:", "0", "8", "1", "38400", "Y", "Y", "Y", "Y", "JANE CALLER", "TOWN", "", "", "",
     "100", "1", "", "", "%d", "GR", ""])


def control_file(arrows=False):
    return "\r\n".join(
        ["ARROWS=" + ("YES" if arrows else "NO"), "NODEPATH=", "UPDATE=5000", "COLORS=00,07,14,15,11,12",
         "LINES=2", "STARTY=5", "NODEX=3", "ANSI=WHO"]
        + ["FILLER%d=x" % i for i in range(20)] + ["LIGHTBARY=23", ""])


F10 = b"\x1b[21~"
WARNING = "press a key within a minute"
FAREWELL = "No key for too long, returning to BBS."


class IdleAndStalledCalls(DoorTest):
    def install(self, name, minutes=60, ini="", screen_file=b"", arrows=False):
        """A door directory of its own for one node."""
        directory = self.path(name)
        os.mkdir(directory)
        files = {"quellix.ini": ("BBSTYPE DOORSYS\r\nSTATUS ON\r\n" + ini).encode(),
                 "quellix.ctl": control_file(arrows).encode(),
                 "DOOR.SYS": (DOOR_SYS % minutes).encode()}
        if screen_file:
            files["WHO.ANS"] = screen_file
        for file_name, content in files.items():
            with open(os.path.join(directory, file_name), "wb") as f:
                f.write(content)
        return directory

    def start_in(self, directory):
        door = Door(["/N2", "/P" + directory], directory, env={"CONCORD": directory}, caller=True)
        self.doors.append(door)
        return door

    def pump_all(self, doors, seconds, until=lambda: False):
        deadline = time.time() + seconds
        while time.time() < deadline and not until():
            for door in doors:
                door.pump(0.02)

    def wait_all_ended(self, doors, timeout):
        """Pumps every door until each has ended; the seconds each took."""
        started = time.time()
        ended = {}
        while len(ended) < len(doors) and time.time() - started < timeout:
            for door in doors:
                door.pump(0.02)
                if door not in ended and door.process.poll() is not None:
                    ended[door] = time.time() - started
        for door in doors:
            self.assertIn(door, ended, "a door did not end; console:\n%s" % door.console.text())
            door.drain()
        return [ended[door] for door in doors]

    def test_nobody_moves_the_call_on(self):
        # Four calls at once, so that their minutes run together: one at its
        # time limit in the menu, one idle caller, two lines nobody reads
        # (one of them ended by the sysop's F10).
        big_screen = (b"\x1b[0;1;33m" + b"x" * 78 + b"\r\n") * 3000  # far more than a pty holds
        limit = self.start_in(self.install("limit", minutes=1, ini="INACTIVITY 0\r\n"))
        idle = self.start_in(self.install("idle", ini="INACTIVITY 1\r\n"))
        stalled = self.start_in(self.install("stalled", ini="INACTIVITY 0\r\n", screen_file=big_screen))
        ejected = self.start_in(self.install("ejected", ini="INACTIVITY 0\r\n", screen_file=big_screen))
        for door in (stalled, ejected):
            door.caller.closed = True  # nobody reads these callers' lines any more
        started = time.time()
        limit.wait_for("ONLINE MESSAGE", screen=limit.caller)

        # The status line stands from the first screen and ticks in the menu
        # without a key.
        limit.wait_for_match(r"JANE CALLER.*\d+:\d\d\s*$", timeout=5)
        first = limit.console.row(25)[73:].strip()
        self.pump_all([limit, idle, stalled, ejected], 5, until=lambda: limit.console.row(25)[73:].strip() != first)
        self.assertNotEqual(limit.console.row(25)[73:].strip(), first)

        # The idle caller is warned a minute before the end.
        idle.wait_for(WARNING, screen=idle.caller, timeout=5)
        self.assertIn(WARNING, idle.console.row(24))

        # F10 acts while the door waits on a line that takes nothing.
        self.pump_all([limit, idle, stalled, ejected], max(0.0, 3 - (time.time() - started)))
        self.assertIsNone(ejected.process.poll())
        ejected.console.send(F10)
        ejected_after = self.wait_all_ended([ejected], timeout=6)[0]
        self.assertLess(ejected_after, 5)
        self.assertEqual(ejected.process.returncode, 0)

        took = self.wait_all_ended([limit, idle, stalled], timeout=80)
        elapsed = [t + time.time() - started - max(took) for t in took]
        for door, seconds in zip((limit, idle, stalled), elapsed):
            self.assertEqual(door.process.returncode, 0)
            self.assertGreater(seconds, 50, door.console.text())
            self.assertLess(seconds, 75, door.console.text())
        self.assertIn(FAREWELL, idle.caller.text())
        self.assertIn("Carrier Dropped", stalled.console.text())
        for name in ("limit", "idle", "stalled", "ejected"):
            self.assertFalse(os.path.exists(self.path(name, "whoruns.2")), name)
            self.assertFalse(os.path.exists(self.path(name, "ERROR.LOG")), name)

    def test_a_key_that_stands_for_nothing_does_not_stop_the_menu(self):
        door = self.start_in(self.install("menu", arrows=True))
        door.wait_for("ONLINE MESSAGE", screen=door.caller)
        for key in (b"\x1b[H", b"\x1b[5~", b"\x00"):
            before = len(door.caller.raw)
            door.caller.send(key)
            # Three turns of the arrows (each draws "<-" twice): at most one before the key was read.
            door.wait_until(lambda: door.caller.raw[before:].count(b"<-") >= 3 * 2,
                            "the arrows stopped after %r" % key, door.caller, timeout=5)
        self.assertIsNone(door.process.poll())


class StartupOnStdio(DoorTest):
    """The caller on stdio: the console is headless, so what the sysop must
    see at start-up goes to standard error as well."""

    def run_door(self, ini, timeout=15):
        self.write("quellix.ini", ini)
        started = time.time()
        result = subprocess.run([QUELLIX, "/N2", "/P" + self.dir], cwd=self.dir, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout,
                                env=dict(os.environ, QUELLIX_COM1="stdio", CONCORD=self.dir))
        return result, time.time() - started

    def test_start_up_errors_reach_standard_error(self):
        for ini, message in (("BBSTYPE DOORSYS\r\n", b"ERROR: Cannot load DOOR.SYS"),
                             ("BBSTYPE NOSUCH\r\n", b"ERROR: Invalid parameter")):
            result, _ = self.run_door(ini)
            self.assertIn(message, result.stderr, ini)

    def test_local_logon_ends_when_nobody_can_type(self):
        result, seconds = self.run_door("BBSTYPE LOCAL\r\n")
        self.assertEqual(result.returncode, 0)
        self.assertLess(seconds, 5)
        self.assertFalse(self.exists("whoruns.2"))


if __name__ == "__main__":
    main()
