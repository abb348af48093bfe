"""Faults a door meets on a live BBS: the caller hangs up in every state of
the program, the BBS or a sysop sends a signal, the disk is full or read-only,
nodes.dat changes under the reader, and nine nodes pass messages to each
other at once. The program must end the way the design says, leave no trace
and never spin."""
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from harness import BUILD, QUELLIX, SOURCE, Door, DoorTest, bar_item, can_mount, main

SIM = os.path.join(BUILD, "tools", "concord-sim", "concord-sim")

DOOR_SYS = "\r\n".join(
    ["COM1:", "0", "8", "1", "38400", "Y", "Y", "Y", "Y", "JANE CALLER", "TOWN", "", "", "",
     "100", "1", "", "", "60", "GR", ""])

# The caller's cursor keys, and the console's (an xterm in keypad mode).
CALLER_RIGHT = b"\x1b[C"
CONSOLE_RIGHT, CONSOLE_LEFT, CONSOLE_DOWN = b"\x1bOC", b"\x1bOD", b"\x1bOB"
CONSOLE_F2 = b"\x1bOQ"

MENU_BAR = " EXIT   VIEW USER   ONLINE MESSAGE "  # from column 24 of row 23

# Permissions do not bite root: as root the door runs as this user instead.
UNPRIVILEGED = 65534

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

    def setUp(self):
        super().setUp()
        self.concord = self.path("CONCORD")
        subprocess.run([SIM, "--dir", self.concord, "--nodes", "3", "--seed", "5",
                        "--door-node", "1", "--door-node", "2", "--once"], check=True)
        shutil.copy(os.path.join(SOURCE, "demo", "WHO.ANS"), self.dir)
        self.write("quellix.ctl", control_file(UPDATE="10"))
        self.write("quellix.ini", "BBSTYPE DOORSYS\r\nSTATUS ON\r\n")
        self.write("DOOR.SYS", DOOR_SYS)

    def env(self):
        return {"CONCORD": "C:\\CONCORD\\", "QUELLIX_DRIVE_C": self.dir}

    def caller_door(self, node=2):
        return self.start(["/N%d" % node, "/P" + self.dir], env=self.env(), caller=True)

    def local_door(self, node):
        return self.start(["/F", "/N%d" % node], env=self.env())

    @staticmethod
    def pump(doors, timeout=0.05):
        """Reads what any of the doors wrote within the timeout, so that no
        door stalls on a full terminal while the test watches another."""
        screens = [(door, screen) for door in doors for screen in door.screens() if not screen.closed]
        if not screens:
            time.sleep(timeout)
            return
        ready, _, _ = select.select([screen.fd for _, screen in screens], [], [], timeout)
        for door, screen in screens:
            if screen.fd in ready:
                screen.read_ready()

    def wait_all(self, waits, timeout=15.0):
        """waits: (door, screen, text) until every text is on its screen."""
        doors = [door for door, _, _ in waits]
        deadline = time.time() + timeout
        while time.time() < deadline:
            missing = [(d, s, t) for d, s, t in waits if t not in s.text()]
            if not missing:
                return
            self.pump(doors)
        door, screen, text = missing[0]
        self.fail("%r did not appear; screen was:\n%s" % (text, screen.text()))

    def wait_until(self, doors, condition, what, timeout=20.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if condition():
                return
            self.pump(doors)
        self.fail(what)

    def wait_bars(self, screens, item, timeout=15.0):
        """Waits until the light bar is on item on every one of the (door, screen)."""
        self.wait_until([door for door, _ in screens], lambda: all(bar_item(s) == item for _, s in screens),
                        "the light bar is not on %r everywhere" % item, timeout)

    @staticmethod
    def has_ended(door):
        """Whether the door has ended, without reaping it (its times stay readable)."""
        return os.waitid(os.P_PID, door.process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None

    def wait_ended(self, doors, timeout=5.0):
        """Waits for the doors' ends: for each its exit code and the
        processor time it used from this call until it ended."""
        start = {door: door.cpu_seconds() for door in doors}
        used = {}
        deadline = time.time() + timeout
        while time.time() < deadline and len(used) < len(doors):
            self.pump(doors)
            for door in doors:
                if door in used:
                    continue
                if self.has_ended(door):
                    used[door] = door.cpu_seconds() - start[door]
                    door.process.wait()
        for door in doors:
            if door not in used:
                self.fail("a door did not end within %.0f s; console:\n%s" % (timeout, door.console.text()))
        for door in doors:
            door.drain()
        return [(door.process.returncode, used[door]) for door in doors]

    def assert_clean_end(self, door, node=2):
        self.assert_clean_ends([(door, node)])

    def assert_clean_ends(self, doors_and_nodes):
        ends = self.wait_ended([door for door, _ in doors_and_nodes])
        for (door, node), (code, used) in zip(doors_and_nodes, ends):
            self.assertEqual(code, 0, door.console.text())
            self.assertLess(used, ENDING_CPU_SECONDS)
            self.assertFalse(self.exists("whoruns.%d" % node))
        self.assertFalse(self.exists("ERROR.LOG"))


class HangUp(FaultTest):
    def menu(self, door):
        door.wait_for_bar("EXIT", door.caller, timeout=15)

    def test_in_the_menu(self):
        door = self.caller_door()
        self.menu(door)
        door.hang_up()
        self.assert_clean_end(door)

    def test_in_the_menu_without_arrows_or_refresh(self):
        # Nothing is written while the menu waits: the hang-up must still be seen.
        self.write("quellix.ctl", control_file(UPDATE="5000", ARROWS="NO"))
        door = self.caller_door()
        self.menu(door)  # the bar is the last it writes to the caller
        door.hang_up()
        self.assert_clean_end(door)

    def test_in_the_view_user_node_selection(self):
        door = self.caller_door()
        self.menu(door)
        door.caller.send(CALLER_RIGHT + b"\r")
        door.wait_for("Choose a node with the cursor keys", door.caller)
        # The caption is drawn, then the cursor on node 1: the door waits for a key.
        door.wait_until(lambda: door.caller.cell(3, 4).bg == "white", "no node cursor", door.caller)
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
        self.assertNotIn(b"line 19999", bytes(door.caller.raw))  # still being shown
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
        # Nobody pressed a key for it: the message waits for the node's next caller.
        self.assertTrue(os.path.exists(os.path.join(self.concord, "TOLINE.2")))

    def test_during_start_up_and_the_exit_sequence(self):
        # At once: three callers hang up while their doors start, three
        # just after choosing EXIT, while the exit sequence plays.
        starting = [(self.caller_door(node), node) for node in (3, 4, 5)]
        # At once, at its first output, as the screen file shows.
        for (door, _), shown in zip(starting, (lambda caller: True, lambda caller: caller.raw,
                                               lambda caller: "\u2554" in caller.text())):
            self.wait_until([door for door, _ in starting], lambda: shown(door.caller), "the start-up stopped")
            door.hang_up()
        leaving = [(self.caller_door(node), node) for node in (6, 7, 8)]
        self.wait_bars([(door, door.caller) for door, _ in leaving], "EXIT")
        # At once, as the bar fades out, and as the credits show.
        for (door, _), shown in zip(leaving, (lambda caller: True, lambda caller: bar_item(caller) is None,
                                              lambda caller: "QUELLIX 1.0" in caller.row(23))):
            door.caller.send(b"\r")
            self.wait_until([door for door, _ in leaving], lambda: shown(door.caller), "the exit sequence stopped")
            door.hang_up()
        self.assert_clean_ends(starting + leaving)

    def test_after_line_noise(self):
        # A noisy line: bytes of every kind, many of them the parts of cursor
        # sequences, leave the door in whatever state they chose; the door
        # keeps up, idles without spinning, and a hang-up there still ends it.
        import random
        rng = random.Random(0)
        noise = bytes(rng.choice([rng.randrange(256), 27, 91, 65, 66, 67, 68]) for _ in range(20000))
        door = self.caller_door()
        self.menu(door)
        for start in range(0, len(noise), 512):
            if self.has_ended(door):  # the noise chose EXIT
                break
            door.caller.send(noise[start:start + 512])
            door.pump(0.01)
        door.settle(1.0)  # the state the noise left shows nothing to wait for: time to read the rest of it
        if not self.has_ended(door):
            idle = door.cpu_seconds()
            door.settle(1.0)  # the second whose processor time is measured
            self.assertLess(door.cpu_seconds() - idle, 0.2)
            door.hang_up()
        self.assert_clean_end(door)


class Signals(FaultTest):
    """SIGHUP and SIGTERM end a door through its exit chain wherever it
    waits: with a caller (SIGHUP drops the line) and in local mode."""

    def test_sighup_and_sigterm_in_the_menu_and_the_editor(self):
        cases = [(mode, state, signo) for mode in ("caller", "local") for state in ("menu", "editor")
                 for signo in (signal.SIGHUP, signal.SIGTERM)]
        # All at once: each is taken to its state, then all are signalled.
        runs = []
        for node, (mode, state, signo) in enumerate(cases, start=3):
            door = self.caller_door(node) if mode == "caller" else self.local_door(node)
            screen = door.caller if mode == "caller" else door.console
            right = CALLER_RIGHT if mode == "caller" else CONSOLE_RIGHT
            runs.append((door, screen, right, node, mode, state, signo))
        doors = [run[0] for run in runs]
        self.wait_bars([(door, screen) for door, screen, *_ in runs], "EXIT", timeout=20)
        editors = [run for run in runs if run[5] == "editor"]
        for door, screen, right, *_ in editors:
            screen.send(right + right + b"\r")
        self.wait_all([(door, screen, "Choose a node to message") for door, screen, *_ in editors])
        for door, screen, *_ in editors:
            screen.send(b"\r")
        # The prompt is drawn and the cursor put after it: the editor waits for a key.
        self.wait_until(doors, lambda: all("YAR MaiL >" in screen.row(23) and screen.cursor() == (12, 23)
                                           for _, screen, *_ in editors), "an editor does not wait for a key")
        for door, screen, right, node, mode, state, signo in runs:
            self.assertTrue(self.exists("whoruns.%d" % node))
            door.process.send_signal(signo)
        ends = self.wait_ended(doors)
        for (door, screen, right, node, mode, state, signo), (code, used) in zip(runs, ends):
            with self.subTest(mode=mode, state=state, signal=signo.name):
                self.assertEqual(code, 0, door.console.text())
                self.assertLess(used, ENDING_CPU_SECONDS)
                self.assertFalse(self.exists("whoruns.%d" % node))
                if mode == "caller" and signo == signal.SIGHUP:
                    self.assertIn("Carrier Dropped, returning to BBS.", door.console.text())
        self.assertFalse(self.exists("ERROR.LOG"))

    def test_the_sysops_console_going_away_ends_the_door(self):
        # The terminal the door runs in closes (the sysop's window, a lost
        # session): with a caller and in local mode.
        doors = [(self.caller_door(2), 2), (self.local_door(3), 3)]
        self.wait_bars([(door, door.caller or door.console) for door, _ in doors], "EXIT")
        for door, _ in doors:
            os.close(door.console.fd)
            door.console.closed = True
        self.assert_clean_ends(doors)


def node_record(rng):
    """One 194-byte nodes.dat record: a plausible caller, or any bytes."""
    if rng.random() < 0.3:
        return bytes(rng.randrange(256) for _ in range(194))
    record = bytearray(194)
    def put(offset, text):
        record[offset] = len(text)
        record[offset + 1:offset + 1 + len(text)] = text
    put(0, rng.choice([b"", b"NN", b"ALICE ANDERS", b"X" * 60]))
    put(72, rng.choice([b"", b"Somewhere", b"Y" * 24]))
    record[98:100] = rng.choice([0, 24, 288, 14400, 65535]).to_bytes(2, "little")
    record[131] = rng.randrange(16)
    put(132, rng.choice([b"", b"QUELLIX", b"Z" * 40]))
    record[193] = rng.randrange(3)
    return bytes(record)


class NodesFileRewritten(FaultTest):
    def test_list_refreshes_while_nodes_dat_is_rewritten(self):
        import random
        import threading
        self.write("quellix.ctl", control_file(UPDATE="2"))  # a refresh every 0.2 s
        door = self.local_door(2)
        door.wait_for("ONLINE MESSAGE", timeout=15)
        nodes = os.path.join(self.concord, "nodes.dat")
        stop = threading.Event()
        writes = [0]

        def writer():
            rng = random.Random(8)
            while not stop.is_set():
                # Whole, cut or empty files, of valid records and of noise.
                content = b"".join(node_record(rng) for _ in range(rng.randrange(10)))
                content = content[:rng.randrange(len(content) + 1)] if rng.random() < 0.3 else content
                if rng.random() < 0.5:
                    with open(nodes, "r+b" if os.path.exists(nodes) else "wb") as f:
                        f.write(content)
                        f.truncate()
                else:
                    with open(nodes + ".new", "wb") as f:
                        f.write(content)
                    os.replace(nodes + ".new", nodes)
                writes[0] += 1
                time.sleep(0.002)

        thread = threading.Thread(target=writer)
        thread.start()
        seen = set()  # the list as drawn: it must have been read many times meanwhile

        def watch(seconds):
            deadline = time.time() + seconds
            while time.time() < deadline:
                door.pump(0.05)
                seen.add("\n".join(door.console.row(r) for r in range(4, 22)))

        try:
            watch(2.0)
            # VIEW USER over the first nodes as the list last showed them:
            # a profile of whatever name was read, or the not-busy caption.
            door.console.send(CONSOLE_RIGHT + b"\r")
            watch(1.0)
            for _ in range(3):
                door.console.send(b"\r")
                watch(1.6)
                door.console.send(b"x")  # closes a profile
                watch(0.8)
                door.console.send(CONSOLE_DOWN)
            door.console.send(b"\x1b")
            watch(1.0)
            door.console.send(b"\x1b")  # in case the first one closed a profile
        finally:
            stop.set()
            thread.join()
        self.assertGreater(writes[0], 200)
        self.assertGreater(len(seen), 5)
        self.assertIsNone(door.process.poll(), door.console.text())
        deadline = time.time() + 10
        while door.console.row(23)[23:58] != MENU_BAR and time.time() < deadline:
            door.pump(0.05)
        self.assertEqual(door.console.row(23)[23:58], MENU_BAR, door.console.text())
        door.console.send(CONSOLE_LEFT + b"\r")  # EXIT
        self.assert_clean_end(door)


class UnreadableFiles(FaultTest):
    """Files that open and then answer every read with an I/O error, as a
    network share does while its server is away: links to /proc/self/mem."""

    def make_unreadable(self, *names):
        for name in names:
            os.rename(self.path(name), self.path(name + ".kept"))
            os.symlink("/proc/self/mem", self.path(name))

    def restore(self, *names):
        for name in names:
            os.remove(self.path(name))
            os.rename(self.path(name + ".kept"), self.path(name))

    def profile(self, door):
        """Node 1's profile in VIEW USER, from the menu's EXIT: its name line."""
        caller = door.caller
        caller.send(CALLER_RIGHT + b"\r")
        door.wait_for("Choose a node with the cursor keys", caller)
        caller.send(b"\r")  # node 1
        door.wait_for("HIT ENTER", caller)
        name = caller.row(7)[11:64].rstrip()
        caller.send(b"x")
        door.wait_until(lambda: "HIT ENTER" not in caller.text(), "the profile did not close", caller)
        caller.send(b"\x1b")
        door.wait_for_bar("VIEW USER", caller)
        caller.send(b"\x1b[D")
        door.wait_for_bar("EXIT", caller)
        return name

    def test_view_user_and_the_list_screen_while_they_cannot_be_read(self):
        door = self.caller_door()
        door.wait_for_bar("EXIT", door.caller, timeout=15)
        self.assertEqual(self.profile(door), "Name      : SYSTEM MAINTENANCE")
        self.make_unreadable(os.path.join("CONCORD", "userinfo.dat"), "WHO.ANS")
        self.assertEqual(self.profile(door), "Name      : BBS files cannot be reached")
        self.assertIn("BBS files cannot be reached", door.console.row(25))
        self.assertIsNone(door.process.poll())
        self.restore(os.path.join("CONCORD", "userinfo.dat"), "WHO.ANS")
        door.wait_until(lambda: "QUELLIX - Node 2" in door.console.row(25),
                        "the status line does not come back", timeout=15)
        self.assertEqual(self.profile(door), "Name      : SYSTEM MAINTENANCE")
        door.caller.send(b"\r")  # EXIT
        self.assert_clean_end(door)


def can_switch_user():
    try:
        return subprocess.run(["true"], user=UNPRIVILEGED, group=UNPRIVILEGED, extra_groups=[]).returncode == 0
    except (OSError, subprocess.SubprocessError):
        return False


class Disk(FaultTest):
    """ERROR.LOG and the presence file on a disk that is full or read-only.

    A read-only directory is made with its permissions; since they do not
    bind root, a test running as root runs the door as an unprivileged user
    (and skips the read-only cases where it cannot). The full disk is
    /dev/full under the log's name, and a small file system filled up where
    the test may mount one."""

    def setUp(self):
        super().setUp()
        root = os.geteuid() == 0
        self.user = UNPRIVILEGED if root and can_switch_user() else None
        self.permissions_bite = not root or self.user is not None
        self.read_only_dirs = []
        self.program = None
        if self.user is not None:
            # The build may lie where only root can reach it.
            bin_dir = tempfile.mkdtemp(prefix="quellix-bin-")
            self.addCleanup(shutil.rmtree, bin_dir, True)
            os.chmod(bin_dir, 0o755)
            self.program = shutil.copy(QUELLIX, bin_dir)
            for top, dirs, files in os.walk(self.dir):
                for name in [top] + [os.path.join(top, n) for n in dirs + files]:
                    os.chown(name, self.user, self.user)

    def door(self, args, directory=None, **kwargs):
        door = Door(args, directory or self.dir, env=self.env(), user=self.user, program=self.program, **kwargs)
        self.doors.append(door)
        return door

    def ended(self, door, timeout=8.0):
        (code, used), = self.wait_ended([door], timeout)
        self.assertLess(used, ENDING_CPU_SECONDS)
        return code

    def tearDown(self):
        for door in self.doors:
            door.kill()
        for directory in self.read_only_dirs:
            os.chmod(directory, 0o755)
        super().tearDown()

    def read_only(self, directory):
        if not self.permissions_bite:
            self.skipTest("runs as root, whom permissions do not bind, and cannot run the door as another user")
        self.read_only_dirs.append(directory)
        os.chmod(directory, 0o555)

    def assert_report(self, door, error_line):
        text = door.console.text()
        for line in ("Run-time error occurred", error_line, "Address of error:"):
            self.assertIn(line, text)

    def test_run_time_error_with_a_full_disk_under_the_log(self):
        # ERROR.LOG is a link to /dev/full, which the log never writes
        # through: the log is given up, the report is on the console and
        # the error is the exit code. (A really full disk is the next case.)
        os.remove(self.path("quellix.ctl"))
        os.symlink("/dev/full", self.path("ERROR.LOG"))
        door = self.door(["/F", "/N2"])
        self.assertEqual(self.ended(door), 2)
        self.assert_report(door, "DOS ERROR      :File not found")
        self.assertNotIn("Runtime error", door.console.text())
        self.assertFalse(self.exists("whoruns.2"))

    @unittest.skipUnless(can_mount(), "needs the right to mount a small file system")
    def test_run_time_error_on_a_full_file_system(self):
        disk = tempfile.mkdtemp(prefix="quellix-full-")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", disk], check=True)
        self.addCleanup(os.rmdir, disk)
        self.addCleanup(subprocess.run, ["umount", "-l", disk])
        for name in ("quellix.ini", "DOOR.SYS"):
            shutil.copy(self.path(name), disk)
        filler = os.open(os.path.join(disk, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            while os.write(filler, b"\0" * 4096) > 0:
                pass
        except OSError:
            pass
        os.close(filler)
        if self.user is not None:
            for name in [disk] + [os.path.join(disk, n) for n in os.listdir(disk)]:
                os.chown(name, self.user, self.user)
        door = self.door(["/F", "/N2"], directory=disk)  # no quellix.ctl: error 2
        self.assertEqual(self.ended(door), 2)
        self.assert_report(door, "DOS ERROR      :File not found")
        self.assertFalse(os.path.exists(os.path.join(disk, "whoruns.2")))

    def test_a_read_only_disk_and_a_lost_control_file_do_not_end_the_call(self):
        # The disk turns read-only while the door runs, and its control file
        # is gone: the refresh keeps the settings it had and the list, and
        # the status line says the BBS's files cannot be reached; the call
        # goes on and EXIT ends it as ever, with nothing logged. The control
        # file is a link to a file elsewhere, so that the directory is
        # read-only before the file goes.
        store = tempfile.mkdtemp(prefix="quellix-store-")
        self.addCleanup(shutil.rmtree, store, True)
        os.chmod(store, 0o755)
        with open(os.path.join(store, "quellix.ctl"), "wb") as f:
            f.write(control_file(UPDATE="5"))
        os.remove(self.path("quellix.ctl"))
        os.symlink(os.path.join(store, "quellix.ctl"), self.path("quellix.ctl"))
        door = self.door(["/F", "/N2"])
        door.wait_for("ONLINE MESSAGE", timeout=15)
        self.read_only(self.dir)
        os.remove(os.path.join(store, "quellix.ctl"))
        door.wait_until(lambda: "BBS files cannot be reached" in door.console.row(25),
                        "the status line does not say the files cannot be reached", timeout=15)
        self.assertIsNone(door.process.poll())
        self.assertIn("ONLINE MESSAGE", door.console.text())
        door.console.send("\r")  # EXIT
        self.assertEqual(self.ended(door, timeout=15), 0)
        self.assertFalse(self.exists("ERROR.LOG"))

    def test_read_only_disk_from_the_start(self):
        # The presence file cannot be created: a run-time error at start-up,
        # with no log to write to, or an old one that cannot be appended to.
        old_log = b" \r\nan entry of an earlier run\r\n"
        for log in (None, old_log):
            with self.subTest(old_log=log is not None):
                if log is not None:
                    os.chmod(self.dir, 0o755)
                    self.write("ERROR.LOG", log)
                    os.chmod(self.path("ERROR.LOG"), 0o444)
                self.read_only(self.dir)
                door = self.door(["/F", "/N2"])
                self.assertEqual(self.ended(door), 5)
                self.assert_report(door, "DOS ERROR      :File access denied")
                self.assertFalse(self.exists("whoruns.2"))
                if log is None:
                    self.assertFalse(self.exists("ERROR.LOG"))
                else:
                    with open(self.path("ERROR.LOG"), "rb") as f:
                        self.assertEqual(f.read(), log)

    def test_ctrl_break_with_a_full_and_a_read_only_disk(self):
        # Ctrl-Break ends the program with exit code 255, a termination that
        # the log would record.
        for disk in ("full", "read-only"):
            with self.subTest(disk=disk):
                if disk == "full":
                    os.symlink("/dev/full", self.path("ERROR.LOG"))
                door = self.door(["/F", "/N2"])
                door.wait_for("ONLINE MESSAGE", timeout=15)
                if disk == "read-only":
                    os.remove(self.path("ERROR.LOG"))
                    self.read_only(self.dir)
                door.process.send_signal(signal.SIGINT)
                self.assertEqual(self.ended(door), 255)
                self.assertIn("Program Termination", door.console.text())
                if disk == "full":
                    self.assertFalse(self.exists("whoruns.2"))

    def test_message_to_a_read_only_node_path_is_not_sent_and_the_sender_is_told(self):
        self.read_only(self.concord)
        door = self.door(["/N2", "/P" + self.dir], caller=True)
        caller = door.caller
        door.wait_for_bar("EXIT", caller, timeout=15)
        caller.send(CALLER_RIGHT + CALLER_RIGHT + b"\r")
        door.wait_for("Choose a node to message", caller)
        caller.send(b"\r")  # node 1, a caller in this program
        door.wait_for("YAR MaiL >", caller)
        caller.send(b"lost in the mail")
        door.wait_for("lost in the mail", caller)
        self.assertNotEqual(caller.row(23)[23:58], MENU_BAR)
        caller.send(b"\r")
        door.wait_for("Message not sent!", caller)
        # Back on the menu bar, ONLINE MESSAGE chosen.
        deadline = time.time() + 10
        while caller.row(23)[23:58] != MENU_BAR and time.time() < deadline:
            door.pump(0.05)
        self.assertEqual(caller.row(23)[23:58], MENU_BAR)
        door.wait_for_bar("ONLINE MESSAGE", caller)  # drawn after "Message sent!" would have been
        self.assertNotIn(b"Message sent!", bytes(caller.raw))
        self.assertEqual([n for n in os.listdir(self.concord) if n.upper().startswith("TOL")], [])
        self.assertIsNone(door.process.poll())
        caller.send(b"\x1b[D\x1b[D\r")  # EXIT
        self.assertEqual(self.ended(door), 0)
        self.assertFalse(self.exists("whoruns.2"))
        self.assertFalse(self.exists("ERROR.LOG"))


class NineNodes(FaultTest):
    """Nine copies of the program, one per node of a simulated BBS, each
    with a caller on its own line, sending each other messages."""

    CALLER_DOWN = b"\x1b[B"

    def setUp(self):
        DoorTest.setUp(self)
        self.concord = self.path("CONCORD")
        shutil.copy(os.path.join(SOURCE, "demo", "WHO.ANS"), self.dir)
        self.write("quellix.ctl", control_file(UPDATE="10"))
        self.write("quellix.ini", "BBSTYPE DOORSYS\r\nSTATUS ON\r\n")
        pins = [arg for n in range(1, 10) for arg in ("--door-node", str(n))]
        self.sim = subprocess.Popen([SIM, "--dir", self.concord, "--nodes", "9", "--seed", "9",
                                     "--interval", "0.5"] + pins)
        deadline = time.time() + 10
        while not os.path.exists(os.path.join(self.concord, "nodes.dat")) and time.time() < deadline:
            time.sleep(0.05)

    def tearDown(self):
        self.sim.terminate()
        self.sim.wait(timeout=10)
        super().tearDown()

    def messages_waiting(self):
        return sorted(n for n in os.listdir(self.concord) if n.upper().startswith("TOLINE"))

    def bar_back(self, door):
        return door.caller.row(23)[23:58] == MENU_BAR and bar_item(door.caller) == "ONLINE MESSAGE"

    def test_messages_flow_between_nine_nodes(self):
        doors = {}
        for node in range(1, 10):
            drop = self.path("drop%d" % node)
            os.mkdir(drop)
            with open(os.path.join(drop, "DOOR.SYS"), "wb") as f:
                f.write(DOOR_SYS.replace("JANE CALLER", "NODE%d CALLER" % node).encode())
            doors[node] = self.start(["/N%d" % node, "/P" + drop], env=self.env(), caller=True)
        everyone = list(doors.values())
        self.wait_bars([(door, door.caller) for door in everyone], "EXIT", timeout=30)
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.startswith("whoruns.")),
                         ["whoruns.%d" % node for node in doors])

        # In each round every node sends one message, and every node gets
        # one (the design keeps one unread message per node, so a round
        # waits for every delivery before the next).
        confirmations = {}  # how often each sender's caller saw "Message sent!"
        for round_number, shift in enumerate((1, 0), start=1):
            targets = {node: (node - 1 + shift) % 9 + 1 for node in doors}
            for node, door in doors.items():
                door.caller.send(CALLER_RIGHT + CALLER_RIGHT + b"\r"
                                 + self.CALLER_DOWN * (targets[node] - 1) + b"\r"
                                 + b"round %d from node %d\r" % (round_number, node))
            senders = {target: node for node, target in targets.items()}
            waits = []
            for target, door in doors.items():
                sender = senders[target]
                waits.append((door, door.caller, "Online message from NODE%d CALLER,line #%d" % (sender, sender)))
                waits.append((door, door.caller, "round %d from node %d" % (round_number, sender)))
                waits.append((door, door.caller, "HIT ENTER"))
            self.wait_all(waits, timeout=30)
            for target, door in doors.items():
                self.assertEqual(door.caller.row(3).strip(), "round %d from node %d" % (round_number, senders[target]))
                door.caller.send(b"x")
            self.wait_until(everyone, lambda: not self.messages_waiting() and all(map(self.bar_back, everyone)),
                            "round %d: messages left %s" % (round_number, self.messages_waiting()))
            for node, door in doors.items():
                sent = bytes(door.caller.raw).count(b"Message sent!")
                self.assertGreater(sent, confirmations.get(node, 0), node)
                confirmations[node] = sent
                self.assertIsNone(door.process.poll(), door.console.text())

        for door in everyone:
            door.caller.send(b"\x1b[D\x1b[D\r")  # EXIT
        self.assert_clean_ends([(door, node) for node, door in doors.items()])


if __name__ == "__main__":
    main()
