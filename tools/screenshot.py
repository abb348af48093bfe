#!/usr/bin/env python3
"""Renders a terminal capture (ANSI text, as `tmux capture-pane -p -e` gives
it) to a PNG picture, for the README.

    tools/screenshot.py capture.txt out.png

Needs Debian's python3-pyte and python3-pil, and the DejaVu Sans Mono font.
"""
import sys

import pyte
from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
# The PC's sixteen colours.
PALETTE = {
    "black": (0, 0, 0), "blue": (0, 0, 170), "green": (0, 170, 0), "cyan": (0, 170, 170),
    "red": (170, 0, 0), "magenta": (170, 0, 170), "brown": (170, 85, 0), "white": (170, 170, 170),
    "brightblack": (85, 85, 85), "brightblue": (85, 85, 255), "brightgreen": (85, 255, 85),
    "brightcyan": (85, 255, 255), "brightred": (255, 85, 85), "brightmagenta": (255, 85, 255),
    "brightyellow": (255, 255, 85), "brightwhite": (255, 255, 255), "yellow": (170, 85, 0),
}


def colour(name, default):
    if name == "default":
        return default
    if name in PALETTE:
        return PALETTE[name]
    if len(name) == 6:
        return tuple(int(name[i:i + 2], 16) for i in (0, 2, 4))
    return default


def main():
    source, target = sys.argv[1], sys.argv[2]
    screen = pyte.Screen(80, 25)
    stream = pyte.Stream(screen)
    with open(source, encoding="utf-8", errors="replace") as f:
        stream.feed(f.read().rstrip("\n").replace("\n", "\r\n"))
    font = ImageFont.truetype(FONT, 16)
    bold = ImageFont.truetype(BOLD, 16)
    width, height = 10, 20
    image = Image.new("RGB", (80 * width, 25 * height), (0, 0, 0))
    draw = ImageDraw.Draw(image)
    for row in range(25):
        for column in range(80):
            cell = screen.buffer[row][column]
            fg = colour(cell.fg, PALETTE["white"])
            bg = colour(cell.bg, PALETTE["black"])
            if cell.reverse:
                fg, bg = bg, fg
            x, y = column * width, row * height
            draw.rectangle([x, y, x + width - 1, y + height - 1], fill=bg)
            if cell.data.strip():
                draw.text((x, y + 1), cell.data, font=bold if cell.bold else font, fill=fg)
    image.save(target)


if __name__ == "__main__":
    main()
