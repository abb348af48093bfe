"""Nodes on two machines: one BBS directory exported by a local server and
mounted twice, a copy of the program on each mount as nodes 1 and 2: here
an sshd read through sshfs with its default cache options (and, in
test_smb_shares.py, Samba's smbd read through smbnetfs). Messages go both ways and arrive once and whole, also
while the target shows the one before; the server goes away for 10 s and
comes back, and VIEW USER says so meanwhile."""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from harness import Door, DoorTest, main

RIGHT, LEFT, DOWN = b"\x1bOC", b"\x1bOD", b"\x1bOB"
SSHD = "/usr/sbin/sshd"
SFTP_SERVER = "/usr/lib/openssh/sftp-server"
SMBD = "/usr/sbin/smbd"


def missing_share(tools, server, why_root):
    """Why a share mounted through FUSE from a local server cannot be
    tested here, or None."""
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse"
    for tool in tools + ("fusermount3",):
        if shutil.which(tool) is None:
            return "no " + tool
    if not os.path.exists(server):
        return "no " + os.path.basename(server)
    if os.geteuid() != 0:
        return why_root
    return None


def missing_sshfs():
    """Why the sshfs tests cannot run here, or None."""
    return missing_share(("sshfs", "ssh-keygen"), SSHD, "sshd's own log-in needs root")


def missing_smb():
    """Why the SMB tests cannot run here, or None."""
    missing = missing_share(("smbnetfs", "smbpasswd"), SMBD, "smbd serves the SMB port, 445, which needs root")
    if missing:
        return missing
    with socket.socket() as s:
        if s.connect_ex(("127.0.0.1", 445)) == 0:
            return "another server holds port 445"
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def descendants(pid):
    """The processes started by pid and by them, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, pending = [], [pid]
    while pending:
        for child in children.get(pending.pop(), []):
            found.append(child)
            pending.append(child)
    return found


class Server:
    """An sshd of its own on a loopback port, with its host key, client key
    and configuration in a temporary directory."""

    def __init__(self, root):
        self.root = root
        self.port = free_port()
        self.key = os.path.join(root, "client_key")
        host_key = os.path.join(root, "host_key")
        for key in (self.key, host_key):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True)
        shutil.copy(self.key + ".pub", os.path.join(root, "authorized_keys"))
        self.config = os.path.join(root, "sshd_config")
        with open(self.config, "w") as f:
            f.write("\n".join([
                "Port %d" % self.port, "ListenAddress 127.0.0.1", "HostKey " + host_key,
                "AuthorizedKeysFile " + os.path.join(root, "authorized_keys"), "PermitRootLogin prohibit-password",
                "PasswordAuthentication no", "KbdInteractiveAuthentication no", "UsePAM no", "StrictModes no",
                "PidFile " + os.path.join(root, "sshd.pid"), "Subsystem sftp " + SFTP_SERVER, ""]))
        self.process = None
        self.start()

    def start(self):
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)  # its privilege separation directory
        with open(os.path.join(self.root, "sshd.log"), "ab") as log:
            self.process = subprocess.Popen([SSHD, "-D", "-e", "-f", self.config], start_new_session=True, stderr=log)
        deadline = time.time() + 10
        while time.time() < deadline:
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", self.port)) == 0:
                    return
            time.sleep(0.05)
        raise AssertionError("sshd did not listen")

    def stop(self):
        """Ends the server and every session it serves, as a crash would."""
        if self.process is None or self.process.poll() is not None:
            return
        doomed = descendants(self.process.pid) + [self.process.pid]
        for pid in doomed:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.process.wait()

    def mount(self, export, at):
        """Mounts export at at; the directory that shows it."""
        os.makedirs(at)
        subprocess.run(["sshfs", "-p", str(self.port), "-o", "IdentityFile=" + self.key,
                        "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
                        "-o", "reconnect", "-o", "ServerAliveInterval=1", "-o", "ServerAliveCountMax=2",
                        "root@127.0.0.1:" + export, at], check=True)
        return at


class SmbServer:
    """An smbd of its own on loopback (port 445: the client library asks no
    other), its state and a password for root in a temporary directory; the
    share, [export], is the directory the first mount asks for. smbnetfs
    shows the network under its mount point, the share as
    127.0.0.1/export."""

    def __init__(self, root):
        self.root = root
        self.config = os.path.join(root, "smb.conf")
        self.home = os.path.join(root, "home")  # the client's ~/.smb
        os.makedirs(os.path.join(self.home, ".smb"))
        with open(os.path.join(self.home, ".smb", "smbnetfs.conf"), "w") as f:
            f.write('auth "root" "secret"\nhost 127.0.0.1 visible=true\n')
        os.chmod(os.path.join(self.home, ".smb", "smbnetfs.conf"), 0o600)
        self.process = None
        self.export = None

    def configure(self, export):
        self.export = export
        state = {name: os.path.join(self.root, name) for name in ("private", "lock", "state", "cache", "pid")}
        for directory in state.values():
            os.makedirs(directory, exist_ok=True)
        with open(self.config, "w") as f:
            f.write("\n".join(
                ["[global]", "smb ports = 445", "interfaces = lo", "bind interfaces only = yes",
                 "server role = standalone server", "disable netbios = yes", "load printers = no",
                 "log file = " + os.path.join(self.root, "log.%m"),
                 "passdb backend = tdbsam:" + os.path.join(state["private"], "passdb.tdb")]
                + ["%s directory = %s" % (name, path) for name, path in state.items()]
                + ["[export]", "path = " + export, "read only = no", "force user = root", ""]))
        subprocess.run(["smbpasswd", "-c", self.config, "-s", "-a", "root"], input=b"secret\nsecret\n", check=True,
                       stdout=subprocess.DEVNULL)
        self.start()

    def start(self):
        with open(os.path.join(self.root, "smbd.log"), "ab") as log:
            self.process = subprocess.Popen([SMBD, "-F", "--no-process-group", "-s", self.config],
                                            start_new_session=True, stdout=log, stderr=log)
        deadline = time.time() + 10
        while time.time() < deadline:
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", 445)) == 0:
                    return
            time.sleep(0.05)
        raise AssertionError("smbd did not listen")

    def stop(self):
        """Ends the server and every connection it serves, as a crash would."""
        if self.process is None or self.process.poll() is not None:
            return
        for pid in descendants(self.process.pid) + [self.process.pid]:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.process.wait()

    def mount(self, export, at):
        if self.export is None:
            self.configure(export)
        os.makedirs(at)
        subprocess.run(["smbnetfs", at], env=dict(os.environ, HOME=self.home), check=True)
        shown = os.path.join(at, "127.0.0.1", "export")
        deadline = time.time() + 10
        while not os.path.exists(os.path.join(shown, "quellix.ctl")) and time.time() < deadline:
            time.sleep(0.1)
        return shown


class SharesTests:
    """The tests, for a server class that starts, stops and mounts."""

    def setUp(self):
        super().setUp()
        self.server = self.make_server(tempfile.mkdtemp(prefix="quellix-server-"))
        self.addCleanup(shutil.rmtree, self.server.root, True)
        self.addCleanup(self.server.stop)
        self.export = self.path("export")
        os.makedirs(self.export)
        self.install_demo(self.export, ctl_changes=[(b"UPDATE=50", b"UPDATE=10")])
        real_dir, self.dir = self.dir, self.export  # the simulated BBS writes on the server's side
        try:
            self.start_bbs()
        finally:
            self.dir = real_dir
        self.mounts = []
        for machine in (1, 2):
            at = self.path("machine%d" % machine)
            self.addCleanup(subprocess.run, ["fusermount3", "-u", "-z", at], stderr=subprocess.DEVNULL)
            self.mounts.append(self.server.mount(self.export, at))

    def tearDown(self):
        for door in self.doors:
            door.kill()
        super().tearDown()

    def node(self, number):
        at = self.mounts[number - 1]
        door = Door(["/F", "/N%d" % number], at, env={"CONCORD": "C:\\CONCORD\\", "QUELLIX_DRIVE_C": at})
        self.doors.append(door)
        door.wait_for("ONLINE MESSAGE", timeout=30)
        return door

    @staticmethod
    def send(sender, to, text, confirmation="Message sent!"):
        for key in (RIGHT, RIGHT, b"\r"):  # ONLINE MESSAGE; the bar stays there
            sender.console.send(key)
            sender.settle(0.3)
        sender.wait_for("Choose a node to message")
        if to == 2:
            sender.console.send(DOWN)  # the cursor starts on node 1
            sender.settle(0.3)
        sender.console.send("\r")
        sender.wait_for("YAR MaiL >")
        sender.console.send(text + "\r")
        result = sender.wait_for_match(r"Message (not )?sent!|Queued behind an unread message", timeout=15)
        assert result.group(0) == confirmation, sender.console.text()
        for key in (LEFT, LEFT):  # back to EXIT for the next round
            sender.console.send(key)
            sender.settle(0.2)

    def receive(self, door, sender_node, text):
        door.wait_for("Online message from SYSTEM MAINTENANCE,line #%d" % sender_node, timeout=30)
        door.wait_for(text)
        self.assertIn(text, door.console.row(3))
        door.console.send("x")
        door.wait_for("ONLINE MESSAGE")

    def gone_on_server(self, door, name):
        deadline = time.time() + 10
        while os.path.exists(os.path.join(self.export, "CONCORD", name)) and time.time() < deadline:
            door.pump(0.05)
        self.assertFalse(os.path.exists(os.path.join(self.export, "CONCORD", name)))

    def test_messages_both_ways_once_and_whole(self):
        one, two = self.node(1), self.node(2)
        for round in range(3):
            text = "round %d from two, all of it" % round
            self.send(two, 1, text)
            self.receive(one, 2, text)
            self.gone_on_server(one, "TOLINE.1")
            two.wait_for("Node 1 read your message", timeout=5)  # through the client's cache too
            text = "round %d from one, all of it" % round
            self.send(one, 2, text)
            self.receive(two, 1, text)
            self.gone_on_server(two, "TOLINE.2")
        # Shown once: no message comes back after it was dismissed.
        one.settle(3)
        self.assertNotIn("Online message from", one.console.text())

        # A message sent while the target shows the previous one waits
        # for it to be read.
        self.send(two, 1, "the first one")
        one.wait_for("the first one", timeout=30)
        self.send(two, 1, "the second one", "Queued behind an unread message")
        one.console.send("x")
        one.wait_for("ONLINE MESSAGE")
        self.receive(one, 2, "the second one")
        self.gone_on_server(one, "TOLINE.1")

    def test_server_away_for_ten_seconds(self):
        one, two = self.node(1), self.node(2)
        self.server.stop()
        deadline = time.time() + 10
        for door in (one, two):  # the sysop's status line says so
            door.wait_for("BBS files cannot be reached", screen=None, timeout=10)
        while time.time() < deadline:
            for door in (one, two):
                door.pump(0.05)
        for door in (one, two):
            self.assertIsNone(door.process.poll(), door.console.text())
            self.assertIn("BBS files cannot be reached", door.console.row(25))
        self.server.start()
        for number, door in ((1, one), (2, two)):
            door.wait_for("QUELLIX - Node %d" % number, timeout=30)
            self.assertIn("ONLINE MESSAGE", door.console.text())
        self.send(two, 1, "after the outage")
        self.receive(one, 2, "after the outage")
        for door in (one, two):
            door.console.send("\r")  # EXIT
            self.assertEqual(door.wait_exit(timeout=20), 0)
        for node in (1, 2):
            self.assertFalse(os.path.exists(os.path.join(self.export, "whoruns.%d" % node)))

    def view_profile(self, door):
        """VIEW USER, node 1's profile: the profile's name line; the viewer
        is left again, back on the menu bar."""
        door.console.send(RIGHT)
        door.wait_for_bar("VIEW USER")
        door.console.send("\r")
        door.wait_for("Choose a node with the cursor keys")
        door.console.send("\r")  # node 1
        door.wait_for("HIT ENTER", timeout=30)
        name = door.wait_for_match(r"Name      : [^\u2502]*").group(0).rstrip()
        door.console.send("x")  # the profile closes: the list screen is drawn again, or its place cleared
        door.wait_until(lambda: "HIT ENTER" not in door.console.text(), "the profile did not close", timeout=30)
        door.console.send("\x1b")
        door.wait_for_bar("VIEW USER", timeout=30)
        door.console.send(LEFT)
        door.wait_for_bar("EXIT")
        return name

    def test_view_user_during_the_outage_and_after(self):
        # The user base and the list screen cannot be read: the profile and
        # the status line say so, and the door goes on; back, both work again.
        one = self.node(1)
        self.assertEqual(self.view_profile(one), "Name      : SYSTEM MAINTENANCE")
        self.server.stop()
        one.wait_until(lambda: "BBS files cannot be reached" in one.console.row(25),
                       "the status line does not say the files cannot be reached", timeout=15)
        self.assertEqual(self.view_profile(one), "Name      : BBS files cannot be reached")
        self.assertIsNone(one.process.poll(), one.console.text())
        self.assertIn("BBS files cannot be reached", one.console.row(25))
        self.server.start()
        one.wait_for("QUELLIX - Node 1", timeout=30)
        one.wait_for("ONLINE MESSAGE")
        self.assertEqual(self.view_profile(one), "Name      : SYSTEM MAINTENANCE")
        one.console.send("\r")  # EXIT
        self.assertEqual(one.wait_exit(timeout=20), 0)


@unittest.skipIf(missing_sshfs(), missing_sshfs())
class Sshfs(SharesTests, DoorTest):
    make_server = staticmethod(Server)


if __name__ == "__main__":
    main()
