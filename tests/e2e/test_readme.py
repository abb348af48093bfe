"""Every example of the README and the man page that a sysop can paste, as
it stands, each in a fresh shell with nothing set but what the example sets
itself, on a prepared machine: a copy of the source tree to build in,
/srv/bbs standing for a directory of the test's (the drop files the BBS
would write there), a pty for /dev/ttyS0, a free port for 2323, the built
door for /usr/bin/quellix and on the PATH, sudo and dpkg kept inside the
test's directory, and the build directory's install prefix there too.

A listener runs as it would: socat as its command line says; systemd and
inetd cannot run here, so the test is the listener their files describe,
and starts for each connection the command the unit's ExecStart or the
inetd line gives, with the connection on its standard input and output as
they hand it over (systemd with the unit's environment alone, inetd with
none). Two callers come at once and must get a node each."""
import os
import re
import select
import shutil
import socket
import subprocess
import time
import unittest
import pty

from harness import BUILD, QUELLIX, SIM, SOURCE, DoorTest, Screen, bar_item, main, make_raw, set_size
from test_faults import UNPRIVILEGED, can_switch_user

# apt-get would install on this machine: the test's dpkg root stands in for
# it (its dependencies are not looked at there).
PRELUDE = """set -e
sudo() { "$@"; }
dpkg() { command dpkg --root="$PKGROOT" --force-not-root --force-depends --log=/dev/null "$@"; }
apt-get() { [ "$1" = install ] || return 1; shift; dpkg -i "$@"; }
"""
ROOT_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
USER_PATH = "/usr/local/bin:/usr/bin:/bin"
TELNET_ENTER = b"\r\0"


# The examples of quellix --who run in test_who_and_session_log.py.
WHO_SECTION = "## Who's online outside the door"


def fenced_blocks(path):
    with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
        text = f.read()
    if WHO_SECTION in text:
        before, after = text.split(WHO_SECTION, 1)
        text = before + after[after.find("\n## "):]
    return re.findall(r"^```(\w*)\n(.*?)^```", text, re.MULTILINE | re.DOTALL)


def file_name(text):
    """The path a block is the content of: its first comment line, after a
    script's #! line; None for a block of commands."""
    lines = text.splitlines()
    if lines and lines[0].startswith("#!"):
        lines = lines[1:]
    found = re.match(r"# (/\S+?):?(\s|$)", lines[0]) if lines else None
    return found.group(1) if found else None


def man_page_examples():
    with open(os.path.join(SOURCE, "docs", "quellix.1"), encoding="utf-8") as f:
        section = f.read().split(".SH EXAMPLES")[1].split("\n.SH ")[0]
    blocks = re.findall(r"^\.nf\n(.*?)^\.fi", section, re.MULTILINE | re.DOTALL)
    return ["\n".join(line for line in block.splitlines() if not line.startswith("."))
            .replace("\\e", "\\").replace("\\-", "-") + "\n" for block in blocks]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class TelnetCaller(Screen):
    """A telnet client's screen on a socket; the protocol's commands, which
    it leaves unanswered, are not shown."""

    def __init__(self, sock):
        super().__init__(sock.fileno(), "cp437")
        self.sock = sock
        self.state = "data"

    def feed(self, data):
        shown = bytearray()
        for byte in data:
            if self.state == "data":
                if byte == 255:
                    self.state = "command"
                else:
                    shown.append(byte)
            elif self.state == "command":
                self.state = {255: "data", 250: "sub", 251: "option", 252: "option", 253: "option",
                              254: "option"}.get(byte, "data")
                if byte == 255:
                    shown.append(byte)
            elif self.state == "option":
                self.state = "data"
            elif self.state == "sub":
                self.state = "sub-command" if byte == 255 else "sub"
            else:
                self.state = "data" if byte == 240 else "sub"
        super().feed(bytes(shown))


class ReadmeExamples(DoorTest):
    def setUp(self):
        super().setUp()
        self.src = self.path("src")
        def left_out(directory, names):  # build directories, the demo's run, git
            return [n for n in names if n.startswith("build") or n in (".git", "__pycache__")
                    or (n == "run" and os.path.basename(directory) == "demo")]
        shutil.copytree(SOURCE, self.src, symlinks=True, ignore=left_out)
        # What the BBS writes for its doors: DOOR.SYS on nodes 2 and 3, and
        # DOOR32.SYS for node 3 naming the handle it passes the caller on.
        self.bbs = self.path("bbs")
        for node in ("node2", "node3"):
            os.makedirs(os.path.join(self.bbs, "concord", node))
            shutil.copy(os.path.join(SOURCE, "demo", "node1", "DOOR.SYS"), os.path.join(self.bbs, "concord", node))
        # The package's /usr/bin, for the PATH of every shell.
        self.bin = self.path("usr-bin")
        os.mkdir(self.bin)
        os.symlink(os.path.abspath(QUELLIX), os.path.join(self.bin, "quellix"))
        os.symlink(os.path.abspath(SIM), os.path.join(self.bin, "quellix-try-bbs"))
        self.home = self.path("home")
        os.mkdir(self.home)
        self.pkgroot = self.path("pkgroot")
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(self.pkgroot, "var", "lib", "dpkg", sub))
        for name in ("status", "available"):
            open(os.path.join(self.pkgroot, "var", "lib", "dpkg", name), "w").close()
        self.prefix = self.path("prefix")
        subprocess.run(["cmake", "-S", self.src, "-B", os.path.join(self.src, "build-release"),
                        "-DCMAKE_INSTALL_PREFIX=" + self.prefix], check=True, stdout=subprocess.DEVNULL)
        self.port = free_port()
        self.files = {}  # the README's files (units, inetd lines, scripts) by their path

    def here(self, text, tty="/dev/ttyS0"):
        """An example's text for this machine."""
        text = text.replace("/srv/bbs", self.bbs).replace("/dev/ttyS0", tty).replace("2323", str(self.port))
        text = re.sub(r"/usr/bin/quellix\b(?!-)", os.path.abspath(QUELLIX), text)
        return text.replace("/usr/local", self.prefix)

    def shell_env(self):
        """A fresh login's environment: no BBS setting at all."""
        return {"PATH": self.bin + ":" + ROOT_PATH, "HOME": self.home, "TERM": "xterm-256color",
                "LANG": "C.UTF-8", "PKGROOT": self.pkgroot}

    def write_ini(self, *lines):
        """quellix.ini as the text beside an example asks for."""
        with open(os.path.join(SOURCE, "demo", "quellix.ini"), "rb") as f:
            ini = f.read() + b"".join(line.encode() + b"\r\n" for line in lines)
        with open(os.path.join(self.bbs, "quellix", "quellix.ini"), "wb") as f:
            f.write(ini)

    def shell(self, text, console, pass_fds=()):
        return subprocess.Popen(["bash", "-c", PRELUDE + text], cwd=self.src, env=self.shell_env(),
                                stdin=console, stdout=console, stderr=console, start_new_session=True,
                                pass_fds=pass_fds)

    @staticmethod
    def pump(screens, timeout=0.1):
        open_fds = [s.fd for s in screens if not s.closed]
        ready, _, _ = select.select(open_fds, [], [], timeout)
        for screen in screens:
            if screen.fd in ready:
                screen.read_ready()
        return ready

    def run_example(self, text, seat_kind):
        """Runs one example in a shell on a terminal; a door it starts is
        left with Enter on EXIT once its list is shown in the seat (the
        console, the serial caller, or a telnet caller on a socket the shell
        passes on as DOOR32.SYS names it). Returns the exit code, the
        terminal's output and whether a list was shown."""
        cmaster, cslave = pty.openpty()
        make_raw(cmaster)
        make_raw(cslave)
        serial = Screen(cmaster, "cp437")
        master, slave = pty.openpty()
        set_size(slave, 80, 25)
        console = Screen(master, "utf-8")
        screens, pass_fds, enter = [console, serial], (), b"\r"
        seat = {"serial": serial, "console": console}.get(seat_kind)
        if seat_kind == "socket":
            bbs_end, caller_end = socket.socketpair()
            with open(os.path.join(self.bbs, "concord", "node3", "DOOR32.SYS"), "w") as f:
                f.write("\r\n".join(["2", str(bbs_end.fileno()), "38400", "a Linux BBS", "1", "Kim Newcaller",
                                     "kim", "10", "60", "1", "3"]) + "\r\n")
            seat, pass_fds, enter = TelnetCaller(caller_end), (bbs_end.fileno(),), TELNET_ENTER
            screens.append(seat)
        process = self.shell(self.here(text, os.ttyname(cslave)), slave, pass_fds)
        os.close(slave)
        if seat_kind == "socket":
            bbs_end.close()
        listed = False
        deadline = time.time() + 240
        while time.time() < deadline:
            ready = self.pump(screens)
            if seat is not None and not listed and bar_item(seat) == "EXIT":
                listed = True
                seat.send(enter)
            if process.poll() is not None and not ready:
                break
        if process.poll() is None:
            process.kill()
        code = process.wait()
        for fd in (master, cmaster, cslave):
            os.close(fd)
        if seat_kind == "socket":
            caller_end.close()
        return code, console.raw.decode("utf-8", "replace"), listed

    def two_callers_at_once(self, started=(), watched=()):
        """Two telnet callers at the listener at the same time: each gets a
        node of its own (whoruns.1 and whoruns.2), leaves with EXIT, and the
        door ends. started: called after each connection (the test as the
        listener); watched: further screens to read meanwhile."""
        callers = []
        for _ in range(2):
            deadline = time.time() + 20
            while True:
                try:
                    callers.append(TelnetCaller(socket.create_connection(("127.0.0.1", self.port))))
                    break
                except ConnectionRefusedError:
                    self.assertLess(time.time(), deadline, "nobody listens on the port")
                    time.sleep(0.1)
            for door in started:
                door()
        deadline = time.time() + 60
        while time.time() < deadline and not all("ONLINE MESSAGE" in c.text() for c in callers):
            self.pump(callers + list(watched))
        for caller in callers:
            self.assertIn("ONLINE MESSAGE", caller.text())
        door_dir = os.path.join(self.bbs, "quellix")
        self.assertTrue(os.path.exists(os.path.join(door_dir, "whoruns.1")))
        self.assertTrue(os.path.exists(os.path.join(door_dir, "whoruns.2")))
        for caller in callers:
            caller.send(TELNET_ENTER)
        deadline = time.time() + 30
        while time.time() < deadline and not all(c.closed for c in callers):
            self.pump(callers + list(watched))
        for caller in callers:
            self.assertTrue(caller.closed, "the door did not end")
            caller.sock.close()
        self.assertFalse(os.path.exists(os.path.join(door_dir, "whoruns.1")))
        self.assertFalse(os.path.exists(os.path.join(door_dir, "whoruns.2")))

    def check_commands(self, text):
        if "socat " in text:
            self.write_ini("BBSTYPE DOORSYS", "COMPORT 1", "FOSSIL")
            master, slave = pty.openpty()
            listener = self.shell(self.here(text), slave)
            os.close(slave)
            console = Screen(master, "utf-8")
            try:
                self.two_callers_at_once(watched=[console])
            finally:
                os.killpg(listener.pid, 15)
                listener.wait()
                os.close(master)
            self.assertNotIn("ERROR", console.raw.decode("utf-8", "replace"))
            return
        door = re.search(r"(?<![\w/.-])quellix /", text) is not None  # the command, not the directory
        if door:
            if "QUELLIX_COM1" in text:
                self.write_ini("BBSTYPE DOORSYS", "COMPORT 1", *(["FOSSIL"] if "=stdio" in text else []))
            else:
                self.write_ini("BBSTYPE DOOR32")  # the file's comm type decides
        if "install_manifest.txt" in text:
            # never a file of this machine: only what the example installed under DESTDIR
            with open(os.path.join(self.src, "build-release", "install_manifest.txt")) as f:
                for line in f:
                    self.assertTrue(line.startswith(self.prefix + "/"), line)
        seat = None
        if door:
            seat = ("serial" if "/dev/ttyS0" in text else "socket" if "QUELLIX_COM1" not in text and "/F" not in text
                    else "console")
        code, output, listed = self.run_example(text, seat)
        self.assertEqual(code, 0, output)
        self.assertNotIn("warning:", output)
        if door:
            self.assertTrue(listed, output)
            self.assertNotIn("ERROR", output)
        if "quellix-try-bbs" in text:
            self.assertTrue(os.path.exists(os.path.join(self.bbs, "concord", "nodes.dat")))
        if "cmake --install" in text:
            self.assertTrue(os.path.exists(os.path.join(self.prefix, "bin", "quellix")))
            self.assertTrue(os.path.exists(os.path.join(self.prefix, "bin", "quellix-try-bbs")))
        if "apt-get install ./" in text:
            self.assertTrue(os.path.exists(os.path.join(self.pkgroot, "usr", "bin", "quellix")))
        if "dpkg -r" in text:
            self.assertFalse(os.path.exists(os.path.join(self.pkgroot, "usr", "bin", "quellix")))
        if "install_manifest.txt" in text:
            self.assertFalse(os.path.exists(os.path.join(self.prefix, "bin", "quellix")))
            self.assertFalse(os.path.exists(os.path.join(self.prefix, "share", "doc", "quellix")))

    def unit(self, name):
        """A unit file's settings, each key with its values in order. Units
        with quotes, backslashes, $ or % would need systemd's own reading."""
        text = self.files[name]
        self.assertIsNone(re.search(r"[\"'\\$%]", text), "%s needs systemd's quoting rules" % name)
        settings = {}
        for line in text.splitlines():
            if "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                settings.setdefault(key, []).append(value)
        return settings

    def check_systemd_units(self):
        """The socket unit accepts each connection (Accept=yes) and starts
        an instance of the service with it as standard input and output."""
        sock = self.unit("/etc/systemd/system/quellix.socket")
        service = self.unit("/etc/systemd/system/quellix@.service")
        self.assertEqual(sock["Accept"], ["yes"])
        self.assertEqual((service["StandardInput"], service["StandardOutput"]), (["socket"], ["socket"]))
        self.assertNotIn(service.get("User", ["root"])[0], ("root", "0"), "the door runs as a user of its own")
        env = dict(word.split("=", 1) for value in service["Environment"] for word in self.here(value).split())
        argv = self.here(service["ExecStart"][0]).split()
        cwd = self.here(service["WorkingDirectory"][0])
        self.listen_and_start(int(self.here(sock["ListenStream"][0])),
                              lambda conn, errors: subprocess.Popen(argv, cwd=cwd, env=env, stdin=conn,
                                                                     stdout=conn, stderr=errors))

    def check_inetd(self):
        """inetd: the service's port from /etc/services, the server program
        and its arguments from inetd.conf, the connection as standard input,
        output and error, and no environment (inetd launders it)."""
        ports = dict(line.split()[:2] for line in self.files["/etc/services"].splitlines()
                     if line.strip() and not line.startswith("#"))
        service, kind, protocol, wait, _user, program, *args = next(
            line.split() for line in self.files["/etc/inetd.conf"].splitlines()
            if line.strip() and not line.startswith("#"))
        self.assertEqual((kind, protocol, wait), ("stream", "tcp", "nowait"))
        port, proto = ports[service].split("/")
        self.assertEqual(proto, "tcp")
        script = self.here(program)
        self.assertIn(program, self.files, "the README gives the server program")
        os.makedirs(os.path.dirname(script), exist_ok=True)
        with open(script, "w") as f:
            f.write(self.here(self.files[program]))
        os.chmod(script, 0o755)
        self.listen_and_start(int(self.here(port)),
                              lambda conn, errors: subprocess.Popen(args, executable=script, env={},
                                                                     stdin=conn, stdout=conn, stderr=conn))

    def listen_and_start(self, port, start):
        """The test as the listener: each connection accepted starts a door
        with start(connection, standard error)."""
        self.assertEqual(port, self.port)
        listener = socket.create_server(("127.0.0.1", port))
        doors, errors = [], open(self.path("listener-errors"), "w+")
        def accept():
            conn, _ = listener.accept()
            doors.append(start(conn, errors))
            conn.close()
        try:
            self.two_callers_at_once(started=[accept])
            for door in doors:
                self.assertEqual(door.wait(timeout=30), 0)
        finally:
            for door in doors:
                if door.poll() is None:
                    door.kill()
            listener.close()
            errors.seek(0)
            said = errors.read()
            errors.close()
        self.assertNotIn("ERROR", said)

    def test_every_example(self):
        blocks = fenced_blocks("README.md")
        commands = []
        for kind, text in blocks:
            path = file_name(text)
            if path is not None:
                self.files[path] = text
            else:
                self.assertEqual(kind, "sh", "a block that is neither commands nor a file:\n" + text)
                commands.append(text)
        self.assertGreaterEqual(len(commands), 10)
        for text in commands + man_page_examples():
            with self.subTest(example=text):
                self.check_commands(text)
        with self.subTest(example="systemd"):
            self.check_systemd_units()
        with self.subTest(example="inetd"):
            self.check_inetd()
        self.assertEqual(set(self.files), {"/etc/systemd/system/quellix.socket",
                                           "/etc/systemd/system/quellix@.service", "/etc/services",
                                           "/etc/inetd.conf", "/usr/local/bin/quellix-telnet"})


@unittest.skipUnless(os.geteuid() == 0 and can_switch_user(), "needs root and another user")
class DoorDirectoryAsAUser(DoorTest):
    def test_a_user_with_sudo_makes_the_door_directory(self):
        """The door directory's block typed by a user with sudo, line by
        line, on a machine whose /srv only root may write: the user's shell
        expands each line, and what follows sudo runs as root."""
        block = next(text for _, text in fenced_blocks("README.md") if "mkdir -p /srv/bbs" in text)
        os.chmod(self.dir, 0o755)
        srv = self.path("srv")
        os.mkdir(srv, 0o755)
        src = self.path("src")
        shutil.copytree(os.path.join(SOURCE, "demo"), os.path.join(src, "demo"), ignore=shutil.ignore_patterns("run"))
        user = dict(user=UNPRIVILEGED, group=UNPRIVILEGED, extra_groups=[], cwd=src,
                    env={"PATH": USER_PATH, "HOME": "/nonexistent"}, capture_output=True)
        for line in block.replace("/srv", srv).splitlines():
            if line.startswith("sudo "):
                words = subprocess.run(["bash", "-c", 'words() { printf "%s\\0" "$@"; }; words ' + line[5:]], **user)
                self.assertEqual(words.returncode, 0, line)
                done = subprocess.run(words.stdout.decode().split("\0")[:-1], cwd=src, capture_output=True)
            else:
                done = subprocess.run(["bash", "-c", line], **user)
            self.assertEqual(done.returncode, 0, line + "\n" + done.stderr.decode())
        for name in ("quellix/quellix.ini", "quellix/quellix.ctl", "quellix/WHO.ANS", "concord/guest/DOOR.SYS"):
            self.assertEqual(os.stat(os.path.join(srv, "bbs", name)).st_uid, UNPRIVILEGED, name)


class ReadmePackageList(DoorTest):
    def test_the_readme_lists_what_tools_packages_installs(self):
        uses = {"the door": "build", "the tests": "test", "the demo": "demo", "CI": "ci"}
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            section = f.read().split("**What gets installed.**")[1].split("\n\n")[1]
        listed = {}
        for item in re.split(r"^- ", section, flags=re.MULTILINE)[1:]:
            name, packages = item.split(":", 1)
            listed[uses[name.strip()]] = set(re.findall(r"`([^`]+)`", packages.split("(")[0]))
        wanted = {use: set() for use in uses.values()}
        with open(os.path.join(SOURCE, "tools", "packages")) as f:
            for line in f:
                words = line.split()
                if words and not words[0].startswith("#"):
                    for use in words[1:]:
                        wanted[use].add(words[0])
        self.assertEqual(listed, wanted)


if __name__ == "__main__":
    main()
