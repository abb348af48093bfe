"""The program started by each kind of BBS with its drop file: the caller on
a line, the name, node and time from the file on the sysop's status line."""
import os
import shutil
import subprocess

from harness import CONTROL_FILE, QUELLIX, SOURCE, DoorTest, main

FIXTURES = os.path.join(SOURCE, "dropfile", "testdata")

# BBSTYPE, fixture folder, extra switches, status line name, node, minutes granted
CASES = [
    ("DOORSYS", "doorsys", [], "JANE QDOE", 1, 45),
    ("SPITFIRE", "spitfire", [], "SID FIRE", 1, 50),
    ("DORINFO1", "dorinfo", [], "DORA INFANTE", 1, 35),
    ("QUICK", "dorinfo", ["/N3"], "QUINCY QUICK", 3, 33),
    ("RBBS", "dorinfo", ["/N12"], "RHONDA BASS", 12, 31),
    ("PHOENIX", "phoenix", [], "PHIL NIX", 1, 40),
    ("WWIV", "wwiv", [], "WILL WIV", 1, 25),
    ("2AM", "2am", [], "TOMAS TWO", 1, 42),
    ("TRIBBS", "tribbs", [], "TRI BBSEN", 4, 55),
    ("PCB12", "pcb12", ["/C1"], "PAT CEEBEE", 1, 30),
    ("PCB14", "pcb14", [], "PAULA BOARD", 1, 65),
    ("PCB15", "pcb15", [], "PETE FIFTEEN", 1, 70),
]


class DropFiles(DoorTest):
    def setUp(self):
        super().setUp()
        self.write("quellix.ctl", CONTROL_FILE)

    def test_every_kind_of_drop_file(self):
        for bbstype, folder, switches, name, node, minutes in CASES:
            with self.subTest(bbstype=bbstype):
                drop = self.path("drop-" + bbstype.lower())
                shutil.copytree(os.path.join(FIXTURES, folder), drop)
                self.write("quellix.ini", "BBSTYPE %s\r\nSTATUS ON\r\n" % bbstype)
                door = self.start(["/P" + drop] + switches, caller=True)
                door.wait_for("ONLINE MESSAGE", door.caller)
                door.caller.send("x")  # a key wait draws the status line
                # the status line: name, centred title and node, time left at column 74
                shown = door.wait_for_match(r"^%s .*QUELLIX - Node %d .*\b(\d+):(\d\d) *$" % (name, node))
                self.assertIn(int(shown.group(1)), (minutes - 1, minutes - 2), shown.group(0))
                self.assertEqual(shown.group(0).index(shown.group(1) + ":"), 73, shown.group(0))
                door.caller.send("\r")
                self.assertEqual(door.wait_exit(), 0)
                self.assertFalse(self.exists("whoruns.%d" % node))

    def test_local_logon_answered_at_its_prompt(self):
        self.write("quellix.ini", "BBSTYPE LOCAL\r\nSYSOPFIRST Ada\r\nSYSOPLAST Lovelace\r\n")
        door = self.start(["/N2"])
        door.wait_for("Local Logon")
        door.wait_for("leave blank for Ada Lovelace")
        door.console.send("grace\r")
        door.wait_for("Please enter your last name:")
        door.console.send("hopper\r")
        door.wait_for("ONLINE MESSAGE")
        self.assertTrue(self.exists("whoruns.2"))
        door.console.send("\r")
        self.assertEqual(door.wait_exit(), 0)

    def test_missing_drop_file_is_reported_with_the_path_tried(self):
        self.write("quellix.ini", "BBSTYPE DOORSYS\r\n")
        cases = [  # switches, environment, what the console says was tried
            (["/P" + self.path("nowhere")], {},
             "(%s/NOWHERE/DOOR.SYS), from /P on the command line" % self.dir),
            (["/PC:\\BBS\\NODE2"], {},
             "Tried C:\\BBS\\NODE2\\DOOR.SYS (QUELLIX_DRIVE_C is not set), from /P"),
            (["/PC:\\BBS\\NODE2"], {"QUELLIX_DRIVE_C": self.dir},
             "Tried C:\\BBS\\NODE2\\DOOR.SYS (%s/BBS/NODE2/DOOR.SYS)" % self.dir),
            ([], {}, "Tried DOOR.SYS (%s/DOOR.SYS), from the door directory (no /P" % self.dir),
        ]
        for switches, env, tried in cases:
            with self.subTest(switches=switches, env=env):
                door = self.start(switches, env=env)
                self.assertEqual(door.wait_exit(), 0)
                # A long line wraps: the rows side by side are the text as written.
                written = "".join(door.console.screen.display)
                self.assertIn("ERROR: Cannot load DOOR.SYS", written)
                self.assertIn(tried, written)
                self.assertFalse(self.exists("ERROR.LOG"))

    def test_missing_door_control_file_is_a_startup_error(self):
        # The console draws on the terminal; the BBS's log (standard error)
        # gets every line of the error once, in full.
        with open(self.path("stderr.txt"), "wb") as err:
            door = self.start(["/N1"], stderr=err)
            self.assertEqual(door.wait_exit(), 0)
        with open(self.path("stderr.txt"), encoding="utf-8") as f:
            logged = f.read().splitlines()
        for line in ("ERROR: Configuration file, quellix.ini, is missing!",
                     "Tried quellix.ini (%s/quellix.ini), from the door directory" % self.dir):
            self.assertEqual(logged.count(line), 1, logged)
        self.assertIn("Configuration file, quellix.ini, is missing!", door.console.text())
        written = "".join(door.console.screen.display)
        self.assertIn("Tried quellix.ini (%s/quellix.ini), from the door directory" % self.dir, written)
        self.assertIn("Tried braxel.ctl (%s/braxel.ctl)" % self.dir, written)
        self.assertFalse(self.exists("ERROR.LOG"))

    def test_help_and_version_answer_without_starting_a_call(self):
        for question, wanted in (("--help", "/Nn    the node number"), ("-h", "/Pdir"), ("--version", "quellix 1.")):
            done = subprocess.run([QUELLIX, question], cwd=self.dir, capture_output=True, text=True, timeout=10,
                                  stdin=subprocess.DEVNULL)
            self.assertEqual(done.returncode, 0, question)
            self.assertIn(wanted, done.stdout, question)
            self.assertEqual(done.stderr, "", question)
        self.assertFalse(self.exists("ERROR.LOG"))


if __name__ == "__main__":
    main()
