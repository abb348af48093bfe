"""The caller's port as a BBS on a serial line leaves it: the door runs the
line at the speed the drop file or LOCKBAUD gives, through the UART driver
and the FOSSIL alike, and gives the port back exactly as it found it, after
EXIT, a run-time error and SIGTERM."""
import fcntl
import os
import signal
import struct
import termios

from harness import CONTROL_FILE, DoorTest, main

TCGETS2 = 0x802C542A
TERMIOS2 = "4I B 19s 2I"  # flags, line discipline, control characters, speeds

# As a BBS on a modem line keeps it: cooked between calls, a hang-up on the
# last close, carrier watched, hardware and software flow control, 9600 bps
# (a speed no row below asks for).
BBS_SPEED, BBS_BPS = termios.B9600, 9600


def bbs_settings(fd):
    attrs = termios.tcgetattr(fd)
    attrs[0] |= termios.IXON | termios.ICRNL
    attrs[1] |= termios.OPOST
    attrs[2] = (attrs[2] | termios.HUPCL | termios.CRTSCTS) & ~termios.CLOCAL
    attrs[3] |= termios.ICANON | termios.ECHO
    attrs[4] = attrs[5] = BBS_SPEED
    termios.tcsetattr(fd, termios.TCSANOW, attrs)


def port_settings(fd):
    """The device's whole setting (termios2) and the parts a sysop reads."""
    raw = bytearray(struct.calcsize(TERMIOS2))
    fcntl.ioctl(fd, TCGETS2, raw)
    iflag, oflag, cflag, lflag, _, _, ispeed, ospeed = struct.unpack(TERMIOS2, raw)
    named = {
        "speed": ospeed, "input speed": ispeed,
        "clocal": bool(cflag & termios.CLOCAL), "hupcl": bool(cflag & termios.HUPCL),
        "crtscts": bool(cflag & termios.CRTSCTS), "ixon": bool(iflag & termios.IXON),
        "cooked": bool(lflag & termios.ICANON), "echo": bool(lflag & termios.ECHO),
        "opost": bool(oflag & termios.OPOST),
    }
    return bytes(raw), named


def door_sys(speed):
    return "\r\n".join(
        ["COM1:", "0", "8", "1", str(speed), "Y", "Y", "Y", "Y", "JANE CALLER", "TOWN", "", "", "",
         "100", "1", "", "", "60", "GR", ""])


DRIVERS = {
    # quellix.ini keyword, environment
    "UART": (None, {}),
    "FOSSIL": ("FOSSIL", {"QUELLIX_FOSSIL_ID": "Test FOSSIL 5"}),
    "BNU": ("FOSSIL", {"QUELLIX_FOSSIL_ID": "BNU 1.70 look-alike"}),
    "FOSSIL_SLOW": ("FOSSIL", {"QUELLIX_FOSSIL_ID": "Test FOSSIL 5", "QUELLIX_FOSSIL_SLOW": "1"}),
    "XFOSSIL": ("XFOSSIL", {}),
    "DIGI": ("DIGI", {"QUELLIX_INT14": "digi"}),
}

# Speed the drop file gives -> speed on the line, per driver. The UART's
# divisor gives every speed exactly. The FOSSIL's codes name 300..38400;
# 14400 and 28800 take the code of the next speed up, and doors send the
# 300, 600 and 1200 codes for 57600, 76800 and 115200: a FOSSIL set up for
# fast lines (the PC's, unless QUELLIX_FOSSIL_SLOW) runs the 300 code at
# 57600, a BNU one has codes of its own for the fast speeds.
SPEEDS = {
    300: {"UART": 300, "FOSSIL": 57600, "BNU": 300, "FOSSIL_SLOW": 300},
    2400: {"UART": 2400, "FOSSIL": 2400, "BNU": 2400},
    14400: {"UART": 14400, "FOSSIL": 19200, "BNU": 19200},
    19200: {"UART": 19200, "FOSSIL": 19200, "BNU": 19200},
    28800: {"UART": 28800, "FOSSIL": 38400, "BNU": 38400},
    38400: {"UART": 38400, "FOSSIL": 38400, "BNU": 38400},
    57600: {"UART": 57600, "FOSSIL": 57600, "BNU": 57600},
    115200: {"UART": 115200, "FOSSIL": 115200, "BNU": 115200, "FOSSIL_SLOW": 1200},
}


class SerialLine(DoorTest):
    def setUp(self):
        super().setUp()
        self.write("quellix.ctl", CONTROL_FILE)

    def run_door(self, driver, speed, lock=None, control=None):
        """Starts the door on a port left as a BBS leaves it and waits for the
        menu; returns the door and the port's settings before it ran."""
        keyword, env = DRIVERS[driver]
        lines = ["BBSTYPE DOORSYS"] + ([keyword] if keyword else []) + (["LOCKBAUD %d" % lock] if lock else [])
        self.write("quellix.ini", "\r\n".join(lines) + "\r\n")
        self.write("DOOR.SYS", door_sys(speed))
        if control is not None:
            self.write("quellix.ctl", control)
        before = {}

        def setup(fd):
            bbs_settings(fd)
            before["port"] = port_settings(fd)

        door = self.start(["/N2", "/P" + self.dir], env=dict(env), caller=True, caller_setup=setup)
        door.wait_for("ONLINE MESSAGE", door.caller)
        return door, before["port"]

    def assert_given_back(self, door, before):
        raw, named = port_settings(door.caller_slave)
        self.assertEqual(named, before[1])
        self.assertEqual(raw, before[0], "every setting as the BBS had it")

    def assert_running_at(self, door, speed):
        _, named = port_settings(door.caller_slave)
        self.assertEqual((named["speed"], named["input speed"]), (speed, speed))
        self.assertTrue(named["crtscts"], "the BBS's hardware flow control stays on")
        self.assertFalse(named["cooked"])

    def test_line_speed_and_the_port_after_exit(self):
        rows = [(speed, driver, line, None) for speed, lines in SPEEDS.items() for driver, line in lines.items()]
        rows += [(2400, "UART", 115200, 115200), (2400, "FOSSIL", 115200, 115200), (2400, "BNU", 57600, 57600)]
        # The BBS keeps an XFOSSIL or DigiBoard port at its own speed.
        rows += [(115200, "XFOSSIL", BBS_BPS, None), (115200, "DIGI", BBS_BPS, None)]
        for speed, driver, line, lock in rows:
            with self.subTest(speed=speed, driver=driver, lock=lock):
                door, before = self.run_door(driver, speed, lock)
                self.assertEqual(before[1]["speed"], BBS_BPS)
                self.assert_running_at(door, line)
                door.caller.send(b"\r")  # EXIT is under the light bar
                self.assertEqual(door.wait_exit(), 0)
                self.assert_given_back(door, before)
                door.kill()
                os.close(door.caller.fd)

    def test_the_port_after_a_run_time_error_and_sigterm(self):
        for driver in ("UART", "FOSSIL"):
            with self.subTest(driver=driver, ending="run-time error"):
                # A fault the processor reports (SIGFPE) is run-time error
                # 200. (A control file lost mid-call no longer is one: the
                # door goes on with the settings it had.)
                door, before = self.run_door(driver, 115200)
                self.assert_running_at(door, 115200)
                door.process.send_signal(signal.SIGFPE)
                self.assertEqual(door.wait_exit(), 200)
                self.assertIn("Run-time error occurred", door.console.text())
                self.assert_given_back(door, before)
                door.kill()
                os.close(door.caller.fd)
            with self.subTest(driver=driver, ending="SIGTERM"):
                door, before = self.run_door(driver, 57600)
                self.assert_running_at(door, 57600)
                door.process.send_signal(signal.SIGTERM)
                door.wait_exit()
                self.assert_given_back(door, before)
                door.kill()
                os.close(door.caller.fd)


if __name__ == "__main__":
    main()
