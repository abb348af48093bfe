#!/usr/bin/python3
"""Compares what the local console shows of ANSI screen files with what a
real ANSI terminal shows of them.

Each file is shown twice in tmux, 80 columns wide: through show_file (the
door's DisplayFile on the local console, whose window ends above the status
row) and by cat on a plain terminal after CP437 has been turned into UTF-8.
The panes are read back with their colours and compared cell by cell
(character, foreground with bold as bright, background, blink). A file
longer than the window scrolls one row further on the console; that shift
is allowed for.

    tools/show_file/tmux_compare.py [--build DIR] FILE...

Prints one line per file; the exit code is 1 when a file differs.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SGR = re.compile(r"\x1b\[([0-9;]*)m")


def cells(text, rows):
    """The cells of a capture-pane -e text, rows of (char, fg, bg, blink)."""
    out = []
    fg, bg, bold, blink = 7, 0, False, False
    for line in text.split("\n")[:rows]:
        row = []
        i = 0
        while i < len(line):
            m = SGR.match(line, i)
            if m:
                ps = [int(x) if x else 0 for x in m.group(1).split(";")]
                j = 0
                while j < len(ps):
                    p = ps[j]
                    if p == 0:
                        fg, bg, bold, blink = 7, 0, False, False
                    elif p == 1:
                        bold = True
                    elif p == 22:
                        bold = False
                    elif p == 5:
                        blink = True
                    elif p == 25:
                        blink = False
                    elif 30 <= p <= 37:
                        fg = p - 30
                    elif p == 39:
                        fg = 7
                    elif 40 <= p <= 47:
                        bg = p - 40
                    elif p == 49:
                        bg = 0
                    elif 90 <= p <= 97:
                        fg = p - 90 + 8
                    elif 100 <= p <= 107:
                        bg = p - 100
                    elif p in (38, 48) and j + 2 < len(ps):
                        if p == 38:
                            fg = ps[j + 2]
                        else:
                            bg = ps[j + 2]
                        j += 2
                    j += 1
                i = m.end()
                continue
            ch = line[i]
            shown = fg + 8 if bold and fg < 8 else fg
            # A blank shows only its background.
            row.append((ch, None if ch == " " else shown, bg, None if ch == " " else blink))
            i += 1
        while row and row[-1][0] == " " and row[-1][2] == 0:
            row.pop()
        out.append(row)
    while len(out) < rows:
        out.append([])
    return out


def capture(session, command, workdir):
    subprocess.run(["tmux", "kill-session", "-t", session], stderr=subprocess.DEVNULL)
    subprocess.run(["tmux", "new-session", "-d", "-s", session, "-x", "80", "-y", "25",
                    "-c", workdir, command + "; sleep 60"], check=True)
    time.sleep(1.5)
    text = subprocess.run(["tmux", "capture-pane", "-t", session, "-p", "-e"],
                          capture_output=True, text=True, errors="replace").stdout
    subprocess.run(["tmux", "kill-session", "-t", session], stderr=subprocess.DEVNULL)
    return text


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build"))
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    show_file = os.path.abspath(os.path.join(args.build, "tools", "show_file", "show_file"))
    failed = False
    for path in args.files:
        work = tempfile.mkdtemp()
        try:
            shutil.copy(path, os.path.join(work, "SCREEN.ANS"))
            mine = capture("qx-console", "TERM=xterm-256color %s SCREEN" % show_file, work)
            ref = capture("qx-terminal",
                          "printf '\\033[2J\\033[H'; iconv -f CP437 -t UTF-8 SCREEN.ANS | sed 's/\\x1a.*//'",
                          work)
        finally:
            shutil.rmtree(work)
        a = cells(ref, 25)
        b = cells(mine, 24)
        best = min(range(3), key=lambda k: sum(1 for r in range(23) if a[r + k] != b[r]))
        differing = [r for r in range(23) if a[r + best] != b[r]]
        print("%-40s %s" % (os.path.basename(path),
                            "same" if not differing else "%d rows differ (first: row %d)" % (
                                len(differing), differing[0] + 1)))
        failed = failed or bool(differing)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
