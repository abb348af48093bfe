"""The door started the way the Linux BBSes start one: DOOR32.SYS names the
caller's socket, which the door inherits at that handle. The caller uses the
menu and sends an online message; a hang-up ends the door; the socket goes
back to the BBS as it came; a local run; a caller on the door's own terminal
or on a listener's socket at standard input; a handle that is not open."""
import fcntl
import os
import select
import shutil
import socket
import subprocess
import tempfile
import time

from harness import BUILD, QUELLIX, SOURCE, DoorTest, Screen, main

RIGHT, LEFT = b"\x1b[C", b"\x1b[D"


def door32(comm_type, handle, node=2):
    return "\r\n".join([str(comm_type), str(handle), "38400", "Concord 2.1", "7", "Jane Q Doe", "Janie",
                        "100", "45", "1", str(node)]) + "\r\n"


class Door32(DoorTest):
    def setUp(self):
        super().setUp()
        for name in ("quellix.ini", "WHO.ANS", "quellix.ctl"):
            shutil.copy(os.path.join(SOURCE, "demo", name), self.dir)
        with open(self.path("quellix.ini"), "ab") as f:
            f.write(b"BBSTYPE DOOR32\r\n")
        os.mkdir(self.path("drop"))
        self.start_bbs()

    def env(self):
        return {"CONCORD": "C:\\CONCORD\\", "QUELLIX_DRIVE_C": self.dir}

    def socket_caller(self):
        """Starts the door on node 2 with its caller on a socket; returns the
        door, the caller's screen, the BBS's end and the caller's socket."""
        bbs_end, caller_end = socket.socketpair()
        self.assertGreater(bbs_end.fileno(), 2)
        self.write(os.path.join("drop", "door32.sys"), door32(2, bbs_end.fileno()))
        door = self.start(["/P" + self.path("drop")], env=self.env(), pass_fds=(bbs_end.fileno(),))
        caller = Screen(caller_end.fileno(), "cp437")
        door.extra_screens.append(caller)
        door.wait_for("ONLINE MESSAGE", caller, timeout=15)
        return door, caller, bbs_end, caller_end

    def test_caller_on_the_inherited_socket_sends_a_message(self):
        sysop = self.start(["/F", "/N1"], env=self.env())
        sysop.wait_for("ONLINE MESSAGE", timeout=15)
        door, caller, bbs_end, caller_end = self.socket_caller()
        self.assertTrue(self.exists("whoruns.2"))  # node 2 from the file's last line

        caller.send("x")  # a key wait draws the status line
        shown = door.wait_for_match(r"^JANE QDOE .*QUELLIX - Node 2 .*\b(\d+):(\d\d) *$")
        self.assertIn(int(shown.group(1)), (43, 44), shown.group(0))

        door.wait_for_bar("EXIT", caller)
        caller.send(RIGHT)
        door.wait_for_bar("VIEW USER", caller)
        caller.send(RIGHT)
        door.wait_for_bar("ONLINE MESSAGE", caller)
        caller.send(b"\r")
        door.wait_for("Choose a node to message", caller)
        caller.send(b"\r")  # the cursor starts on node 1
        door.wait_for("YAR MaiL >", caller)
        caller.send("hello sysop\r")
        door.wait_for("Message sent!", caller)
        sysop.wait_for("Online message from JANE QDOE,line #2", timeout=10)
        sysop.wait_for("hello sysop")

        # Back in the menu, the caller hangs up: the door ends within two seconds.
        door.wait_for_bar("ONLINE MESSAGE", caller)
        caller_end.shutdown(socket.SHUT_RDWR)
        caller_end.close()
        caller.closed = True
        deadline = time.monotonic() + 2.0
        while door.process.poll() is None and time.monotonic() < deadline:
            door.pump(0.02)
        self.assertIsNotNone(door.process.poll(), "still running 2 s after the hang-up")
        self.assertEqual(door.wait_exit(), 0)
        self.assertIn("Carrier Dropped, returning to BBS.", door.console.text())
        self.assertFalse(self.exists("whoruns.2"))
        bbs_end.close()
        sysop.console.send("x")
        # The list in place of the message, then the bar on the choice it had.
        sysop.wait_until(lambda: "hello sysop" not in sysop.console.text(), "the message stays")
        sysop.wait_for_bar("EXIT")
        sysop.console.send("\r")
        self.assertEqual(sysop.wait_exit(), 0)

    def test_the_socket_is_given_back_as_the_bbs_passed_it(self):
        door, caller, bbs_end, caller_end = self.socket_caller()
        caller.send(b"\r")  # EXIT
        self.assertEqual(door.wait_exit(), 0)
        # Blocking again (the flags are shared with the door's copy), and open:
        # the BBS can go on with its caller.
        self.assertFalse(fcntl.fcntl(bbs_end.fileno(), fcntl.F_GETFL) & os.O_NONBLOCK)
        caller.closed = True
        bbs_end.sendall(b"back at the BBS")
        caller_end.settimeout(5)
        self.assertEqual(caller_end.recv(64), b"back at the BBS")
        bbs_end.close()
        caller_end.close()

    def test_comm_type_zero_runs_locally(self):
        self.write(os.path.join("drop", "DOOR32.SYS"), door32(0, 0, node=3))
        door = self.start(["/P" + self.path("drop")], env=self.env())
        door.wait_for("ONLINE MESSAGE", timeout=15)
        self.assertTrue(self.exists("whoruns.3"))  # node 3 from the file's last line
        door.wait_for_bar("EXIT")
        door.console.send("\r")
        self.assertEqual(door.wait_exit(), 0)
        self.assertFalse(self.exists("whoruns.3"))

    def test_a_caller_on_the_doors_own_terminal(self):
        # A BBS that runs its doors on a pty names standard input: the local
        # console steps aside and the pty is the caller's line.
        self.write(os.path.join("drop", "DOOR32.SYS"), door32(2, 0))
        door = self.start(["/P" + self.path("drop")], env=self.env())
        door.wait_for_bar("EXIT", timeout=15)
        door.console.send(RIGHT)
        door.wait_for_bar("VIEW USER")
        door.console.send(LEFT)
        door.wait_for_bar("EXIT")
        # Only the caller's stream reached the pty: the frame in CP437 (C9h),
        # never the console's drawing of it in UTF-8, nor the sysop's status line.
        raw = bytes(door.console.raw)
        self.assertTrue(b"\xc9" in raw, "no CP437 frame")
        self.assertFalse("\u2554".encode() in raw, "the local console drew on the caller's line")
        self.assertNotIn("JANE QDOE", door.console.row(25))
        door.console.send(b"\r")
        self.assertEqual(door.wait_exit(), 0)
        self.assertFalse(self.exists("whoruns.2"))

    def test_a_listener_hands_over_the_socket_as_standard_input(self):
        # Handle 0 is the connection itself; without a terminal the console is headless.
        self.write(os.path.join("drop", "DOOR32.SYS"), door32(2, 0))
        door_end, caller_end = socket.socketpair()
        env = dict(os.environ, **self.env())
        process = subprocess.Popen([QUELLIX, "/P" + self.path("drop")],
                                   cwd=self.dir, env=env, stdin=door_end, stdout=door_end,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        door_end.close()
        try:
            caller = Screen(caller_end.fileno(), "cp437")
            deadline = time.time() + 15
            while "ONLINE MESSAGE" not in caller.text() and time.time() < deadline:
                data = caller_end.recv(65536) if select.select([caller_end], [], [], 0.1)[0] else b""
                caller.feed(data)
            self.assertIn("ONLINE MESSAGE", caller.text())
            caller_end.sendall(b"\r")  # EXIT
            self.assertEqual(process.wait(timeout=10), 0)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            caller_end.close()

    def test_a_handle_that_is_not_open_ends_the_start_up(self):
        self.write(os.path.join("drop", "door32.sys"), door32(2, 77))
        before = sorted(os.listdir(self.dir))
        with tempfile.TemporaryFile() as errors:
            door = self.start(["/P" + self.path("drop")], env=self.env(), stderr=errors)
            self.assertEqual(door.wait_exit(), 0)
            errors.seek(0)
            stderr = errors.read().decode("cp437")
        reason = "ERROR: DOOR32.SYS handle 77 is not open"
        self.assertIn(reason, door.console.text())
        self.assertIn(reason, stderr)
        self.assertNotIn("ONLINE MESSAGE", door.console.text())
        self.assertEqual(sorted(os.listdir(self.dir)), before)


if __name__ == "__main__":
    main()
