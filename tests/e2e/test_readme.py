"""The README's shell examples, pasted as they are into a shell with a
prepared machine: a copy of the source tree to build in, /srv/bbs standing
for a directory of the test's (with the simulated BBS and the drop files
the examples name), a pty for /dev/ttyS0, sudo and dpkg kept inside the
test's directory, and the build directory's install prefix there too."""
import os
import re
import select
import shutil
import subprocess
import time
import pty

from harness import BUILD, QUELLIX, SOURCE, DoorTest, Screen, bar_item, main, make_raw, set_size

# apt-get would install on this machine: the test's dpkg root stands in for
# it (its dependencies are not looked at there).
PRELUDE = """set -e
sudo() { "$@"; }
dpkg() { command dpkg --root="$PKGROOT" --force-not-root --force-depends --log=/dev/null "$@"; }
apt-get() { [ "$1" = install ] || return 1; shift; dpkg -i "$@"; }
"""


def readme_examples():
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        return re.findall(r"^```sh\n(.*?)^```", f.read(), re.MULTILINE | re.DOTALL)


class ReadmeExamples(DoorTest):
    def setUp(self):
        super().setUp()
        self.src = self.path("src")
        def left_out(directory, names):  # build directories, the demo's run, git
            return [n for n in names if n.startswith("build") or n in (".git", "__pycache__")
                    or (n == "run" and os.path.basename(directory) == "demo")]
        shutil.copytree(SOURCE, self.src, symlinks=True, ignore=left_out)
        self.bbs = self.path("bbs")
        subprocess.run([os.path.join(BUILD, "tools", "concord-sim", "concord-sim"),
                        "--dir", os.path.join(self.bbs, "CONCORD"), "--nodes", "9", "--once"], check=True)
        for node in ("NODE2", "NODE3"):
            os.makedirs(os.path.join(self.bbs, "CONCORD", node))
            shutil.copy(os.path.join(SOURCE, "demo", "node1", "DOOR.SYS"), os.path.join(self.bbs, "CONCORD", node))
        self.pkgroot = self.path("pkgroot")
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(self.pkgroot, "var", "lib", "dpkg", sub))
        for name in ("status", "available"):
            open(os.path.join(self.pkgroot, "var", "lib", "dpkg", name), "w").close()
        self.prefix = self.path("prefix")
        subprocess.run(["cmake", "-S", self.src, "-B", os.path.join(self.src, "build-release"),
                        "-DCMAKE_INSTALL_PREFIX=" + self.prefix], check=True, stdout=subprocess.DEVNULL)

    def run_example(self, text):
        """Runs one example in a shell on a terminal; a door it starts is
        left with Enter on EXIT once its list is shown. Returns the exit
        code, the terminal's output and whether a list was shown."""
        cmaster, cslave = pty.openpty()
        make_raw(cmaster)
        make_raw(cslave)
        caller = Screen(cmaster, "cp437")
        script = PRELUDE + text.replace("/srv/bbs", self.bbs).replace("/dev/ttyS0", os.ttyname(cslave))
        script = script.replace("/usr/local", self.prefix)
        master, slave = pty.openpty()
        set_size(slave, 80, 25)
        console = Screen(master, "utf-8")
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   PATH=os.path.dirname(os.path.abspath(QUELLIX)) + ":" + os.environ["PATH"],
                   PKGROOT=self.pkgroot)
        process = subprocess.Popen(["bash", "-c", script], cwd=self.src, env=env,
                                   stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
        os.close(slave)
        seat = caller if "/dev/ttyS0" in text else console
        listed = False
        deadline = time.time() + 240
        while time.time() < deadline:
            open_fds = [s.fd for s in (console, caller) if not s.closed]
            ready, _, _ = select.select(open_fds, [], [], 0.1)
            for screen in (console, caller):
                if screen.fd in ready:
                    screen.read_ready()
            if not listed and bar_item(seat) == "EXIT":
                listed = True
                seat.send("\r")
            if process.poll() is not None and not ready:
                break
        if process.poll() is None:
            process.kill()
        code = process.wait()
        os.close(master)
        os.close(cmaster)
        os.close(cslave)
        return code, console.raw.decode("utf-8", "replace"), listed

    def test_every_example(self):
        examples = readme_examples()
        self.assertGreaterEqual(len(examples), 5)
        for text in examples:
            with self.subTest(example=text):
                if "quellix /" in text:
                    # a door: quellix.ini has what the text beside the example asks for
                    with open(os.path.join(SOURCE, "demo", "quellix.ini"), "rb") as f:
                        ini = f.read() + b"BBSTYPE DOORSYS\r\nCOMPORT 1\r\n"
                    if "QUELLIX_COM1=stdio" in text:
                        ini += b"FOSSIL\r\n"
                    with open(os.path.join(self.bbs, "quellix", "quellix.ini"), "wb") as f:
                        f.write(ini)
                if "install_manifest.txt" in text:
                    # never a file of this machine: only what the example installed under DESTDIR
                    with open(os.path.join(self.src, "build-release", "install_manifest.txt")) as f:
                        for line in f:
                            self.assertTrue(line.startswith(self.prefix + "/"), line)
                code, output, listed = self.run_example(text)
                self.assertEqual(code, 0, output)
                self.assertNotIn("warning:", output)
                if "quellix /" in text:
                    self.assertTrue(listed, output)
                    self.assertNotIn("ERROR", output)
                if "cmake --install" in text:
                    self.assertTrue(os.path.exists(os.path.join(self.prefix, "bin", "quellix")))
                if "apt-get install ./" in text:
                    self.assertTrue(os.path.exists(os.path.join(self.pkgroot, "usr", "bin", "quellix")))
                if "dpkg -r" in text:
                    self.assertFalse(os.path.exists(os.path.join(self.pkgroot, "usr", "bin", "quellix")))
                if "install_manifest.txt" in text:
                    self.assertFalse(os.path.exists(os.path.join(self.prefix, "bin", "quellix")))
                    self.assertFalse(os.path.exists(os.path.join(self.prefix, "share", "doc", "quellix")))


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
