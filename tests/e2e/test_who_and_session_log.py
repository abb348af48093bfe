"""quellix --who against the simulated BBS, and the session log lines of
calls ended each way, read from LOGFILE and from a syslog socket."""
import json
import os
import re
import socket
import subprocess
import time

from harness import CONTROL_FILE, QUELLIX, SIM, SOURCE, DoorTest, main

DOOR_SYS = "\r\n".join(
    ["COM1:", "0", "8", "1", "38400", "Y", "Y", "Y", "Y", "JANE CALLER", "TOWN", "", "", "",
     "100", "1", "", "", "%d", "GR", ""])
F10 = b"\x1b[21~"

# The list's layout with six nodes and the BBS's files in CONCORD/.
WHO_CONTROL = CONTROL_FILE.replace("NODEPATH=", "NODEPATH=C:\\CONCORD\\").replace("LINES=2", "LINES=6")


class Who(DoorTest):
    def setUp(self):
        super().setUp()
        self.write("quellix.ini", "BBSNAME The \"Quoted\" BBS\r\n")
        self.write("quellix.ctl", WHO_CONTROL)
        subprocess.run([SIM, "--dir", self.path("CONCORD"), "--nodes", "6", "--seed", "5", "--once",
                        "--door-node", "1"], check=True)
        self.write("whoruns.1", b"")
        # Written a minute ago: a live door keeps its presence file fresh.
        written = time.time() - 60
        os.utime(self.path("whoruns.1"), (written, written))

    def who(self, *args):
        return subprocess.run([QUELLIX, "--who"] + list(args), cwd=self.dir, capture_output=True,
                              env=dict(os.environ, QUELLIX_DRIVE_C=self.dir), timeout=20)

    def test_json_is_one_document_of_every_listed_node(self):
        result = self.who("--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        report = json.loads(result.stdout.decode("utf-8"))
        self.assertEqual(report["bbs"], 'The "Quoted" BBS')
        self.assertRegex(report["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$")
        self.assertEqual([n["node"] for n in report["nodes"]], [1, 2, 3, 4, 5, 6])
        first = report["nodes"][0]
        self.assertTrue(first["online"])
        self.assertEqual(first["name"], "SYSTEM MAINTENANCE")
        self.assertIn("in_quellix_since", first)
        for node in report["nodes"]:
            self.assertTrue({"name", "location", "speed", "doing"} <= set(node), node)
            if not node["online"]:
                self.assertNotIn("in_quellix_since", node)

    def test_text_lists_the_nodes_and_whohide_leaves_fields_out(self):
        shown = self.who().stdout.decode("utf-8").splitlines()
        self.assertIn("The \"Quoted\" BBS, who's online at", shown[0])
        self.assertTrue(shown[1].startswith("Node  Name") and "Location" in shown[1] and "Speed" in shown[1])
        self.assertEqual(len(shown), 2 + 6)
        self.assertRegex(shown[2], r"^01\s+SYSTEM MAINTENANCE\s+.*in QUELLIX since")
        self.write("quellix.ctl", WHO_CONTROL + "WHOHIDE=LOCATION SPEED\r\n")
        hidden = self.who().stdout.decode("utf-8").splitlines()
        self.assertNotIn("Location", hidden[1])
        self.assertNotIn("Speed", hidden[1])
        report = json.loads(self.who("--json").stdout)
        self.assertFalse(any("location" in n or "speed" in n for n in report["nodes"]))

    def test_control_and_cp437_bytes_become_valid_json(self):
        self.write("quellix.ctl", (WHO_CONTROL + "IDLEUDOES2=Wait \"\\\xAE\x01\xB0\r\n").encode("latin-1"))
        report = json.loads(self.who("--json").stdout)
        self.assertEqual(report["nodes"][1]["doing"], "Wait \"\\\u00ab \u2591")

    def test_a_missing_file_is_named(self):
        os.remove(self.path("CONCORD", "nodes.dat"))
        result = self.who("--json")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertIn(b"nodes.dat is missing", result.stderr)
        os.remove(self.path("quellix.ctl"))
        self.assertIn(b"quellix.ctl is missing", self.who().stderr)


class WhoReadmeExamples(DoorTest):
    """The README's CGI script, finger service and status bar command, as a
    sysop pastes them: /srv/bbs stands for a directory of the test's, and
    each runs in a shell with nothing set but a PATH that has quellix."""

    def setUp(self):
        super().setUp()
        self.bbs = self.path("bbs")
        os.makedirs(os.path.join(self.bbs, "quellix"))
        with open(os.path.join(self.bbs, "quellix", "quellix.ini"), "w") as f:
            f.write("BBSNAME Example BBS\r\n")
        with open(os.path.join(self.bbs, "quellix", "quellix.ctl"), "w") as f:
            f.write(WHO_CONTROL)
        subprocess.run([SIM, "--dir", os.path.join(self.bbs, "CONCORD"), "--nodes", "6", "--seed", "5",
                        "--once"], check=True)
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            section = f.read().split("## Who's online outside the door")[1].split("\n## ")[0]
        self.examples = [e.replace("/srv/bbs", self.bbs)
                         for e in re.findall(r"^```shell\n(.*?)^```", section, re.MULTILINE | re.DOTALL)]
        self.env = {"PATH": os.path.dirname(os.path.abspath(QUELLIX)) + ":/usr/bin:/bin"}

    def script(self, text, name):
        path = self.path(name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)
        return path

    def test_each_example_answers(self):
        self.assertEqual(len(self.examples), 3)
        cgi, finger, bar = self.examples
        page = subprocess.run([self.script(cgi, "who.cgi")], env=self.env, capture_output=True, timeout=20)
        self.assertEqual(page.returncode, 0, page.stderr)
        header, body = page.stdout.split(b"\r\n\r\n", 1)
        self.assertEqual(header, b"Content-Type: application/json")
        self.assertEqual(len(json.loads(body)["nodes"]), 6)

        # As inetd or systemd hands over a connection: the socket is the
        # service's standard input and output.
        server, client = socket.socketpair()
        service = subprocess.Popen([self.script(finger, "quellix-finger")], env=self.env, stdin=server,
                                   stdout=server, stderr=subprocess.PIPE)
        server.close()
        client.sendall(b"\r\n")
        answer = b""
        while chunk := client.recv(65536):
            answer += chunk
        client.close()
        self.assertEqual(service.wait(timeout=20), 0, service.stderr.read())
        lines = answer.split(b"\r\n")
        self.assertEqual(lines[-1], b"")
        self.assertTrue(lines[0].startswith(b"Example BBS, who's online at"), lines[0])
        self.assertEqual(len(lines), 2 + 6 + 1)

        status = subprocess.run(["sh", "-c", bar], env=self.env, capture_output=True, text=True, timeout=20)
        self.assertEqual(status.returncode, 0, status.stderr)
        self.assertRegex(status.stdout, r"^BBS: [0-6] online\n$")


START = re.compile(r'^node 2: call start, caller "JANE CALLER", BBS type DOORSYS, line COM1 at 38400 bps, '
                   r'charset cp437$')
END = re.compile(r'^node 2: call end, caller "JANE CALLER", (.*), \d\d:\d\d:\d\d online, '
                 r'messages sent 0, received 0$')


class SessionLog(DoorTest):
    def setUp(self):
        super().setUp()
        self.write("quellix.ini", "BBSTYPE DOORSYS\r\nSTATUS ON\r\nLOGFILE " + self.path("logs", "quellix.log") + "\r\n")
        os.mkdir(self.path("logs"))
        self.write("quellix.ctl", CONTROL_FILE)
        self.syslog = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.syslog.bind(self.path("log.sock"))
        self.syslog.settimeout(10)
        self.addCleanup(self.syslog.close)

    def call(self, minutes=60):
        self.write("DOOR.SYS", DOOR_SYS % minutes)
        return self.start(["/N2", "/P" + self.dir], caller=True, env={"QUELLIX_SYSLOG": self.path("log.sock")})

    def logged(self, reason):
        """The two lines of the call, from the file and from the socket."""
        with open(self.path("logs", "quellix.log"), encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertEqual(len(lines), 2, lines)
        stamp = r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d "
        for line in lines:
            self.assertRegex(line, stamp)
        self.assertRegex(re.sub(stamp, "", lines[0]), START)
        self.assertEqual(END.match(re.sub(stamp, "", lines[1])).group(1), reason)
        datagrams = [self.syslog.recv(4096).decode("utf-8") for _ in range(2)]
        head = re.compile(r"^<1[14]>\w{3} [ \d]\d \d\d:\d\d:\d\d quellix\[\d+\]: ")
        for datagram in datagrams:
            self.assertRegex(datagram, head)
        self.assertRegex(head.sub("", datagrams[0]), START)
        self.assertEqual(END.match(head.sub("", datagrams[1])).group(1), reason)

    def test_each_ending_is_logged_with_its_reason(self):
        endings = {
            "EXIT": lambda door: door.caller.send(b"\r"),
            "carrier lost": lambda door: door.hang_up(),
            "sysop": lambda door: door.console.send(F10),
        }
        for reason, end in endings.items():
            with self.subTest(reason):
                if self.exists(os.path.join("logs", "quellix.log")):
                    os.remove(self.path("logs", "quellix.log"))
                door = self.call()
                door.wait_for("ONLINE MESSAGE", screen=door.caller)
                end(door)
                self.assertEqual(door.wait_exit(), 0)
                self.logged(reason)

    def test_a_call_without_time_ends_by_its_time_limit(self):
        door = self.call(minutes=0)
        self.assertEqual(door.wait_exit(), 0)
        self.logged("time limit")


if __name__ == "__main__":
    main()
