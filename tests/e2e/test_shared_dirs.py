"""The door's directories are shared with other nodes, the BBS and other
users. Run as root, with an attacker who may write to the door directory and
NODEPATH (uid 65534): links planted at the names the door writes leave their
targets alone, links to secrets show nothing, a directory swapped for a link
is not used, and FIFOs, devices and endless files neither block nor spin the
door, which still ends at a hang-up or a signal."""
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from harness import main
from test_faults import CALLER_RIGHT, ENDING_CPU_SECONDS, MENU_BAR, UNPRIVILEGED, FaultTest, can_switch_user

VICTIM = b"#!/bin/sh\n# root's own file\n"
SECRET = b"root:secret-hash:19000:0:99999:7:::\n"


@unittest.skipUnless(os.geteuid() == 0 and can_switch_user(),
                     "needs root and another user to plant the files")
class SharedDirs(FaultTest):

    def setUp(self):
        super().setUp()
        # The door directory and NODEPATH are open to the attacker (no
        # sticky bit: the kernel's own protection of links in sticky
        # directories must not be what keeps the victim safe).
        for directory in (self.dir, self.concord):
            os.chmod(directory, 0o777)
        self.outside = tempfile.mkdtemp(prefix="quellix-victim-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.outside])
        self.victim = os.path.join(self.outside, "victim")
        self.secret = os.path.join(self.outside, "secret")
        for name, content in ((self.victim, VICTIM), (self.secret, SECRET)):
            with open(name, "wb") as f:
                f.write(content)
            os.chmod(name, 0o600)

    def plant(self, name, kind="link", target=None):
        """As the attacker: a symbolic link (to target, the victim by
        default) or a FIFO at name, replacing what is there."""
        command = {"link": ["ln", "-sfn", target or self.victim, name],
                   "fifo": ["sh", "-c", 'rm -f "$0" && mkfifo "$0"', name]}[kind]
        subprocess.run(command, user=UNPRIVILEGED, group=UNPRIVILEGED, extra_groups=[], check=True)

    def swap_for_link(self, directory, target):
        """As the attacker: the directory renamed away and a link to target
        put in its place."""
        subprocess.run(["sh", "-c", 'mv "$0" "$0.old" && ln -s "$1" "$0"', directory, target],
                       user=UNPRIVILEGED, group=UNPRIVILEGED, extra_groups=[], check=True)

    def reporting_door(self):
        """A caller's door whose standard error is a file: what it names to
        the sysop is read there."""
        errors = tempfile.TemporaryFile()
        self.addCleanup(errors.close)
        door = self.start(["/N2", "/P" + self.dir], env=self.env(), caller=True, stderr=errors)
        return door, errors

    @staticmethod
    def reported(errors):
        errors.seek(0)
        return errors.read().decode("utf-8", "replace")

    def wait_reported(self, door, errors, text, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline and text not in self.reported(errors):
            door.pump(0.05)
        self.assertIn(text, self.reported(errors), door.console.text())

    def assert_victim_unchanged(self):
        with open(self.victim, "rb") as f:
            self.assertEqual(f.read(), VICTIM)
        self.assertEqual(sorted(os.listdir(self.outside)), ["secret", "victim"])

    def menu(self, door, screen=None, timeout=15):
        door.wait_for_bar("EXIT", screen or door.caller, timeout=timeout)

    def ends_within(self, door, seconds):
        (code, used), = self.wait_ended([door], seconds)
        self.assertLess(used, ENDING_CPU_SECONDS)
        return code

    def send_message(self, door, text):
        caller = door.caller
        caller.send(CALLER_RIGHT + CALLER_RIGHT + b"\r")
        door.wait_for("Choose a node to message", caller)
        caller.send(b"\r")  # node 1, a caller in this program
        door.wait_for("YAR MaiL >", caller)
        caller.send(text)
        door.wait_for(text.decode(), caller)
        caller.send(b"\r")
        message = os.path.join(self.concord, "TOLINE.1")
        deadline = time.time() + 10
        while time.time() < deadline and (os.path.islink(message) or not os.path.exists(message)):
            door.pump(0.05)
        self.assertFalse(os.path.islink(message), caller.text())
        return message

    def test_links_at_the_message_names_are_not_written_through(self):
        for name in ("TOLINE1.$2", "TOLINE.1"):
            self.plant(os.path.join(self.concord, name))
        door = self.caller_door()
        self.menu(door)
        message = self.send_message(door, b"echo pwned")
        self.assert_victim_unchanged()
        # The message is a file of its own now, in place of the link.
        with open(message, "rb") as f:
            self.assertIn(b"echo pwned", f.read())
        door.hang_up()
        self.assert_clean_end(door)

    def test_a_link_at_the_presence_file_ends_the_start_as_a_run_time_error(self):
        self.plant(self.path("whoruns.2"))
        door = self.caller_door()
        self.assertEqual(self.ends_within(door, 10), 5, door.console.text())
        self.assertIn("Run-time error occurred", door.console.text())
        self.assert_victim_unchanged()
        # The exit removed the link itself, not what it points to.
        self.assertFalse(os.path.lexists(self.path("whoruns.2")))

    def test_links_at_the_error_log_are_not_written_through(self):
        os.remove(self.path("quellix.ctl"))  # a run-time error at start-up
        for target in (self.victim, os.path.join(self.outside, "new")):
            with self.subTest(target=target):
                self.plant(self.path("ERROR.LOG"), target=target)
                door = self.local_door(2)
                self.assertEqual(self.ends_within(door, 10), 2, door.console.text())
                # The report is on the console; the log is given up.
                self.assertIn("Run-time error occurred", door.console.text())
                self.assert_victim_unchanged()

    def test_a_linked_activity_file_never_shows_the_secret(self):
        self.plant(os.path.join(self.concord, "userdoes.1"), target=self.secret)
        door = self.caller_door()
        self.menu(door)
        # Two refreshes after the first list, each reading node 1's files again: each shows node 1
        # at a location the test gives it (a refresh writes only what changed).
        for refresh in (1, 2):
            location = b"Refresh %d" % refresh
            with open(os.path.join(self.concord, "nodes.dat"), "r+b") as f:
                f.seek(72)  # node 1's location
                f.write(bytes([len(location)]) + location)
            door.wait_for(location.decode(), door.caller)
        for screen in (door.caller, door.console):
            self.assertNotIn("secret-hash", screen.text())
        self.assertNotIn(b"secret-hash", bytes(door.caller.raw))
        door.hang_up()
        self.assert_clean_end(door)

    def test_an_activity_file_that_never_ends_or_blocks(self):
        for kind, target in (("fifo", None), ("link", "/dev/zero")):
            with self.subTest(kind=kind, target=target):
                self.plant(os.path.join(self.concord, "userdoes.1"), kind, target)
                door = self.caller_door()
                self.menu(door, timeout=5)
                door.hang_up()
                self.assertEqual(self.ends_within(door, 2), 0, door.console.text())
                self.assertFalse(self.exists("whoruns.2"))

    def test_fifos_in_place_of_every_file_read(self):
        # The file, and where a FIFO there leaves the door: at its menu, or
        # ended as the design ends it for that file.
        cases = [
            ("WHO.ANS", self.dir), ("DOOR.SYS", self.dir), ("quellix.ini", self.dir),
            ("quellix.ctl", self.dir), ("nodes.dat", self.concord), ("userdoes.1", self.concord),
            ("userinfo.dat", self.concord), ("TOLINE.2", self.concord),
        ]
        for name, directory in cases:
            for ending in ("hang-up", "SIGTERM"):
                with self.subTest(name=name, ending=ending):
                    path = os.path.join(directory, name)
                    saved = path + ".saved"
                    if os.path.exists(path):
                        os.rename(path, saved)
                    try:
                        self.plant(path, "fifo")
                        door = self.caller_door()
                        deadline = time.time() + 5
                        while time.time() < deadline and not self.has_ended(door) and \
                                MENU_BAR not in door.caller.row(23):
                            door.pump(0.05)
                        if not self.has_ended(door):
                            self.assertIn(MENU_BAR, door.caller.row(23), door.console.text())
                            if ending == "hang-up":
                                door.hang_up()
                            else:
                                door.process.send_signal(signal.SIGTERM)
                        self.ends_within(door, 3)
                        if self.exists("whoruns.2"):
                            self.fail("whoruns.2 left behind; console:\n" + door.console.text())
                    finally:
                        os.remove(path)
                        if os.path.exists(saved):
                            os.rename(saved, path)
                        for leftover in ("ERROR.LOG",):
                            if self.exists(leftover):
                                os.remove(self.path(leftover))

    def test_an_endless_screen_file_after_a_hang_up(self):
        # A screen file that never ends: a link to /dev/zero (not a file,
        # so it is missing), and a huge sparse file that is one.
        for how in ("/dev/zero", "sparse"):
            with self.subTest(how=how):
                screen = self.path("WHO.ANS")
                os.remove(screen)
                if how == "sparse":
                    with open(screen, "wb") as f:
                        f.truncate(64 << 30)
                else:
                    self.plant(screen, "link", how)
                door = self.caller_door()
                if how == "/dev/zero":  # no file: said to be missing, and on to the menu
                    door.wait_for("missing", door.caller, timeout=10)
                    door.wait_for_bar("EXIT", door.caller)
                else:  # well into the file: far more than the start-up writes
                    door.wait_until(lambda: len(door.caller.raw) > 1 << 16, "the file is not shown", door.caller)
                door.hang_up()
                door.settle(0.1)  # a moment to end on the hang-up alone; either way it must end within a second
                if not self.has_ended(door):
                    door.process.send_signal(signal.SIGTERM)
                self.ends_within(door, 1)
                self.assertFalse(self.exists("whoruns.2"))

    def test_a_screen_file_link_is_followed_only_when_the_sysop_made_it(self):
        screen = self.path("WHO.ANS")
        sysops = tempfile.mkdtemp(prefix="quellix-screens-")  # only root writes it
        self.addCleanup(subprocess.run, ["rm", "-rf", sysops])
        own = os.path.join(sysops, "who.ans")
        with open(screen, "rb") as f, open(own, "wb") as g:
            g.write(b"SYSOPS OWN SCREEN\r\n" + f.read())
        os.chmod(own, 0o600)
        for maker, target in (("the attacker", self.secret), ("root", own)):
            with self.subTest(maker=maker):
                os.remove(screen)
                if maker == "root":
                    os.symlink(target, screen)
                else:
                    self.plant(screen, target=target)
                door, errors = self.reporting_door()
                self.menu(door)
                shown = bytes(door.caller.raw)
                door.hang_up()
                self.assert_clean_end(door)
                self.assertNotIn(b"secret-hash", shown)
                if maker == "root":
                    self.assertIn(b"SYSOPS OWN SCREEN", shown)
                    self.assertEqual(self.reported(errors), "")
                else:
                    self.assertIn(b"missing - please inform sysop", shown)
                    self.assertEqual(self.reported(errors), "quellix: %s ignored: a link owned by uid 65534 in a "
                                     "directory other users can write\n" % screen)

    def test_a_node_path_swapped_for_a_link_is_not_used(self):
        # NODEPATH (the BBS directory) renamed away and a link put in its
        # place, to a copy that only root may use, with a message for node 2
        # in it: before the door starts, or while the caller writes a message.
        private = tempfile.mkdtemp(prefix="quellix-private-")
        self.addCleanup(subprocess.run, ["rm", "-rf", private])
        message = b"/MESSAGE,THE ROOT,1,JANE CALLER/\r\nfor root's eyes only\r\n/END/\r\n"
        for when in ("before start-up", "while a message is written"):
            with self.subTest(when=when):
                if os.path.islink(self.concord):  # the last case's swap undone
                    os.remove(self.concord)
                    os.rename(self.concord + ".old", self.concord)
                shutil.rmtree(private)
                shutil.copytree(self.concord, private)
                os.chmod(private, 0o700)
                with open(os.path.join(private, "TOLINE.2"), "wb") as f:
                    f.write(message)
                kept = sorted(os.listdir(private))
                if when == "before start-up":
                    self.swap_for_link(self.concord, private)
                door, errors = self.reporting_door()
                self.menu(door)
                if when == "while a message is written":
                    caller = door.caller
                    caller.send(CALLER_RIGHT + CALLER_RIGHT + b"\r")
                    door.wait_for("Choose a node to message", caller)
                    caller.send(b"\r")  # node 1, a caller in this program
                    door.wait_for("YAR MaiL >", caller)
                    caller.send(b"to the root")
                    door.wait_for("to the root", caller)
                    self.swap_for_link(self.concord, private)
                    caller.send(b"\r")
                self.wait_reported(door, errors, self.concord + " ignored: a link owned by uid 65534")
                shown = bytes(door.caller.raw)
                door.hang_up()
                self.assert_clean_end(door)
                self.assertNotIn(b"root's eyes", shown)
                self.assertEqual(sorted(os.listdir(private)), kept)
                with open(os.path.join(private, "TOLINE.2"), "rb") as f:
                    self.assertEqual(f.read(), message)

    def test_running_as_root_is_said_once_at_start_up(self):
        door = self.caller_door()
        self.menu(door)
        door.hang_up()
        self.assert_clean_end(door)
        self.assertEqual(bytes(door.console.raw).count(b"Running as root"), 1)


if __name__ == "__main__":
    main()
