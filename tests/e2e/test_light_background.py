"""A caller whose terminal is black on white by default (xterm's default):
every cell the door writes names its own colours, so the list, the menu,
the fades and the profile look as on a dark terminal. The caller's screen is
read with pyte, whose "default" colours stand for the terminal's own."""
import time

from harness import main
from test_online_messages import RIGHT, Nodes


class LightBackground(Nodes):
    def assert_no_default_colours(self, screen, what):
        """No written cell is left in the terminal's own colours: on a light
        terminal such a cell would be white where a dark one shows black."""
        for y in range(screen.lines):
            for x, cell in screen.buffer[y].items():
                where = "%s: %r at column %d, row %d" % (what, cell.data, x + 1, y + 1)
                self.assertNotEqual(cell.bg, "default", where)
                if cell.data != " ":
                    self.assertNotEqual(cell.fg, "default", where)

    def test_every_cell_names_its_colours(self):
        door = self.node(1, caller=True)
        door.settle(0.5)
        self.assert_no_default_colours(door.caller.screen, "the list")

        door.caller.send(RIGHT + b"\r")  # VIEW USER, node 1
        door.wait_for("Choose a node with the cursor keys", door.caller)
        door.caller.send(b"\r")
        door.wait_for("Birtdate  : ", door.caller)
        self.assert_no_default_colours(door.caller.screen, "the profile")

        door.caller.send(b"x")
        deadline = time.time() + 10  # the list is drawn again over the profile
        while "Birtdate" in door.caller.text() and time.time() < deadline:
            door.pump(0.05)
        door.wait_for("SYSTEM MAINTENANCE", door.caller)
        door.caller.send(b"\x1b")  # the caption fades out to black
        door.wait_for("VIEW USER", door.caller)
        door.settle(0.5)
        self.assert_no_default_colours(door.caller.screen, "after the fades")


if __name__ == "__main__":
    main()
