"""What a sender sees of its messages, with doors on nodes of the simulated
Concord BBS: the read receipt on the menu row, a message queued behind an
unread one that arrives once that is read, and a message to every node."""
import os
import subprocess
import time

from harness import SIM, main
from test_online_messages import RIGHT, Nodes


class Senders(Nodes):
    def choose_node(self, door):
        """ONLINE MESSAGE's node chooser on the console, on node 1."""
        door.console.send(RIGHT * 2)  # from any item
        door.wait_for_bar("ONLINE MESSAGE")
        door.console.send("\r")
        door.wait_for("Choose a node to message")

    def send(self, door, text, confirmation):
        self.choose_node(door)
        door.console.send("\r")
        door.wait_for("YAR MaiL >")
        door.console.send(text + "\r")
        door.wait_for(confirmation)
        door.wait_for_bar("ONLINE MESSAGE")

    def read(self, door, text):
        door.wait_for(text, timeout=10)
        door.console.send("x")
        door.wait_for_bar("EXIT")


class Delivery(Senders):
    def test_receipt_and_a_queued_message_after_the_first_is_read(self):
        one = self.node(1)
        two = self.node(2)
        self.send(two, "first", "Message sent!")
        one.wait_for("first", timeout=10)  # node 1 shows it, not yet read
        self.send(two, "second", "Queued behind an unread message")
        with open(self.path("CONCORD", "QUEUED.2"), "rb") as queue:
            self.assertIn(b"\r\nsecond\r\n", queue.read())

        one.console.send("x")
        two.wait_for("Node 1 read your message", timeout=3)
        two.wait_for_bar("ONLINE MESSAGE")  # the menu as it was
        self.read(one, "second")
        two.wait_for("Node 1 read your message", timeout=3)
        self.assertFalse(self.exists(os.path.join("CONCORD", "QUEUED.2")))
        for door in (one, two):
            door.console.send(b"\x1bOD" * 2)  # to EXIT
            door.wait_for_bar("EXIT")
            door.console.send("\r")
            self.assertEqual(door.wait_exit(), 0)


class ToAll(Senders):
    def start_bbs(self):
        """Three nodes, each with its caller in the door."""
        self.sims.append(subprocess.Popen([SIM, "--dir", self.path("CONCORD"), "--nodes", "3", "--seed", "5",
                                           "--interval", "0.5", "--door-node", "1", "--door-node", "2",
                                           "--door-node", "3"]))
        deadline = time.time() + 10
        while not os.path.exists(self.path("CONCORD", "nodes.dat")) and time.time() < deadline:
            time.sleep(0.05)

    def test_a_message_to_all_reaches_every_other_node(self):
        doors = [self.node(n) for n in (1, 2, 3)]
        self.choose_node(doors[1])
        doors[1].console.send("a")
        doors[1].wait_for("YAR MaiL >")
        doors[1].console.send("to everyone\r")
        doors[1].wait_for("To all: 2 sent")
        for door in (doors[0], doors[2]):
            door.wait_for("Online message from SYSTEM MAINTENANCE,line #2", timeout=10)
            self.read(door, "to everyone")
        self.assertFalse(self.exists(os.path.join("CONCORD", "TOLINE.2")))


if __name__ == "__main__":
    main()
