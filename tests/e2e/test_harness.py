"""The exit code of an end-to-end file, which ctest reads: a file none of
whose tests could run on this machine (as a user without root, say) is
counted as skipped, not as passed."""
import os
import subprocess
import sys
import tempfile
import unittest

from harness import SKIPPED, main

FILE = """import unittest
from harness import SKIPPED, main

class Case(unittest.TestCase):
%s

if __name__ == "__main__":
    main()
"""
PASS = "    def test_pass(self):\n        pass\n"
FAIL = "    def test_fail(self):\n        self.fail()\n"
SKIP = "    @unittest.skip('needs root')\n    def test_skip(self):\n        pass\n"


class ExitCode(unittest.TestCase):
    def test_exit_code_tells_ctest_what_ran(self):
        cases = [  # the file's tests, its exit code
            (PASS, 0),
            (PASS + SKIP, 0),
            (SKIP, SKIPPED),
            (SKIP + SKIP.replace("test_skip", "test_skip_too"), SKIPPED),
            (FAIL + SKIP, 1),
            (FAIL, 1),
        ]
        here = os.path.dirname(os.path.abspath(__file__))
        with tempfile.TemporaryDirectory() as folder:
            for tests, code in cases:
                with self.subTest(tests=tests):
                    path = os.path.join(folder, "test_case.py")
                    with open(path, "w") as f:
                        f.write(FILE % tests)
                    result = subprocess.run([sys.executable, path], env=dict(os.environ, PYTHONPATH=here),
                                            capture_output=True, text=True)
                    self.assertEqual(result.returncode, code, result.stderr)


if __name__ == "__main__":
    main()
