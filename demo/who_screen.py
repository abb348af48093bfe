#!/usr/bin/env python3
# Draws WHO.ANS, the who's-online screen of the demo installation, for the
# layout of quellix.ctl: a double frame on columns 1 to 79, the column
# headings, a rule under them, and a mark before each node's activity row.
# Run it again after changing the layout; it writes CP437 bytes.
import sys

ESC = "\x1b["
WIDTH = 79            # the frame's right edge stays off column 80
START_Y, LINES = 4, 9

def colour(*codes):
    return ESC + ";".join(str(c) for c in codes) + "m"

def at(col, row):
    return f"{ESC}{row};{col}H"

out = bytearray()
put = lambda s: out.extend(s.encode("latin-1") if isinstance(s, str) else s)

put(colour(0) + ESC + "2J" + at(1, 1))
title = " QUELLIX \xfa Who's Online "
# Row 1: top of the frame with the title in its middle.
inner = WIDTH - 2
left = (inner - len(title) - 2) // 2
right = inner - len(title) - 2 - left
put(colour(0, 1, 34) + "\xc9" + "\xcd" * left + "\xb5")
put(colour(0, 1, 37, 44) + title + colour(0, 1, 34) + "\xc6" + "\xcd" * right + "\xbb")
# Row 2: the headings.
put(at(1, 2) + colour(0, 1, 34) + "\xba")
headings = [(3, "No"), (7, "Caller"), (30, "From"), (51, "Speed"), (58, "Info")]
for col, text in headings:
    put(at(col, 2) + colour(0, 1, 33) + text)
put(at(WIDTH, 2) + colour(0, 1, 34) + "\xba")
# Row 3: a rule under the headings.
put(at(1, 3) + colour(0, 1, 34) + "\xc7" + colour(0, 34) + "\xc4" * inner + colour(0, 1, 34) + "\xb6")
# The node rows: sides, and a mark before each activity row.
for n in range(LINES):
    for row in (START_Y + 2 * n, START_Y + 2 * n + 1):
        put(at(1, row) + colour(0, 1, 34) + "\xba" + at(WIDTH, row) + "\xba")
    put(at(4, START_Y + 2 * n + 1) + colour(0, 1, 30) + "\xc0\xc4\xaf")
bottom = START_Y + 2 * LINES
put(at(1, bottom) + colour(0, 1, 34) + "\xc8" + "\xcd" * inner + "\xbc")
put(at(1, bottom + 1) + colour(0))

sys.stdout.buffer.write(bytes(out))
