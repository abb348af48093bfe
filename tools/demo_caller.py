#!/usr/bin/env python3
"""The caller's terminal in the demo: a pty whose far end is the door's COM1.

    tools/demo_caller.py TTYFILE

Writes the name of the pty's door end to TTYFILE, then passes what the door
sends to this terminal and the keys typed here to the door, until the door
hangs up. The door's line speaks UTF-8 (QUELLIX_COM1_CHARSET=utf8), as for
any caller on a UTF-8 terminal.
"""
import os
import select
import sys
import termios
import tty


def main():
    master, line = os.openpty()
    tty.setraw(line)
    with open(sys.argv[1] + ".new", "w") as f:
        f.write(os.ttyname(line))
    os.rename(sys.argv[1] + ".new", sys.argv[1])
    keyboard = sys.stdin.fileno()
    saved = termios.tcgetattr(keyboard)
    tty.setraw(keyboard)
    try:
        while True:
            ready, _, _ = select.select([master, keyboard], [], [])
            if master in ready:
                try:
                    data = os.read(master, 4096)
                except OSError:
                    data = b""
                if not data:
                    break
                sys.stdout.buffer.write(data)
                sys.stdout.flush()
            if keyboard in ready:
                os.write(master, os.read(keyboard, 1024))
    finally:
        termios.tcsetattr(keyboard, termios.TCSADRAIN, saved)


if __name__ == "__main__":
    main()
