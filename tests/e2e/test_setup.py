"""tools/setup.sh, which tools/test, tools/demo and .ci/run use to install
the Debian packages a machine lacks, on a machine of stubs: dpkg-query knows
what is installed, apt-get and sudo write down how they were called."""
import os
import subprocess
import tempfile
import shutil
import unittest

from harness import SOURCE, main

STUB = """#!/bin/bash
echo "$(basename "$0") $*" >> "$LOG"
"""
DPKG_QUERY = """#!/bin/bash
for p in $INSTALLED; do [ "$p" = "${@: -1}" ] && { echo -n "install ok installed"; exit 0; }; done
exit 1
"""
SUDO = STUB + 'exec "$@"\n'


class Setup(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quellix-setup-")
        self.bin = os.path.join(self.dir, "bin")
        os.mkdir(self.bin)
        for tool in ("dirname", "basename", "grep", "env", "cat"):
            os.symlink(shutil.which(tool), os.path.join(self.bin, tool))
        self.write("dpkg-query", DPKG_QUERY)
        self.write("apt-get", STUB)
        self.log = os.path.join(self.dir, "log")
        with open(os.path.join(SOURCE, "tools", "packages")) as f:
            rows = [line.split() for line in f if line.strip() and not line.startswith("#")]
        self.needs = {p: uses for p, *uses in rows}

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write(self, name, text):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def run_setup(self, installed, uid, sudo):
        self.write("id", "#!/bin/bash\necho %d\n" % uid)
        if sudo:
            self.write("sudo", SUDO)
        elif os.path.exists(os.path.join(self.bin, "sudo")):
            os.remove(os.path.join(self.bin, "sudo"))
        open(self.log, "w").close()
        env = {"PATH": self.bin, "LOG": self.log, "INSTALLED": " ".join(installed)}
        result = subprocess.run(["/bin/bash", "-c", 'source "$1"; need_packages build test', "tools/test",
                                 os.path.join(SOURCE, "tools", "setup.sh")],
                                env=env, capture_output=True, text=True)
        with open(self.log) as f:
            return result.returncode, result.stderr, f.read().splitlines()

    def test_what_is_missing_is_installed_or_named(self):
        wanted = [p for p, uses in self.needs.items() if {"build", "test"} & set(uses)]
        self.assertIn("cmake", wanted)
        self.assertNotIn("clang", wanted)  # CI's alone
        lacking = ["cmake", "libgtest-dev"]
        have = [p for p in wanted if p not in lacking]
        install = "apt-get install -y -qq --no-install-recommends cmake libgtest-dev"
        cases = [  # installed, uid, sudo present, exit code, calls
            (wanted, 1000, False, 0, []),
            (have, 0, False, 0, ["apt-get update -qq", install]),
            (have, 1000, True, 0, ["sudo apt-get update -qq", "apt-get update -qq",
                                   "sudo env DEBIAN_FRONTEND=noninteractive " + install, install]),
            (have, 1000, False, 1, []),
        ]
        for installed, uid, sudo, code, calls in cases:
            with self.subTest(uid=uid, sudo=sudo, lacking=len(wanted) - len(installed)):
                got, stderr, log = self.run_setup(installed, uid, sudo)
                self.assertEqual(got, code, stderr)
                self.assertEqual(log, calls)
                if code:
                    self.assertIn("apt-get install cmake libgtest-dev", stderr)


if __name__ == "__main__":
    main()
