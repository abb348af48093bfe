#!/usr/bin/python3
"""DisplayFile through the FOSSIL to a caller on a UTF-8 terminal, side by
side with the same display to a CP437 caller.

The 1 MiB screen file of display_file.py goes to a caller on a pty, the
door's line set to QUELLIX_COM1_CHARSET=cp437 and =utf8 in turns. The UTF-8
stream is larger (a box-drawing byte becomes three), so both are given in
bytes of the file a second: the file's size over the time to its last byte
on the caller's side. The ratio is UTF-8 over CP437 (medians).

    bench/display_file_utf8.py [--build DIR] [--runs 5]

Nothing fails on a time; the figures go into bench/README.md by hand.
"""
import argparse
import os
import statistics
import sys
import tempfile

import display_file as bench

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    show_file = os.path.abspath(os.path.join(args.build, "tools", "show_file", "show_file"))
    if not os.path.exists(show_file):
        sys.exit("build show_file first: cmake --build build --target show_file")
    workdir = tempfile.mkdtemp()
    bench.make_screen_file(os.path.join(workdir, "SCREEN.ANS"))
    # Read until the sender ends: the time is that of the last byte.
    expected = 4 * bench.SIZE
    rates = {"cp437": [], "utf8": []}
    received = {}
    for _ in range(args.runs):
        for charset in rates:
            got, secs = bench.run_door(show_file, workdir, expected, "fossil", False,
                                       {"QUELLIX_COM1_CHARSET": charset})
            received[charset] = got
            rates[charset].append(bench.SIZE / secs / 1e6 if secs > 0 else 0.0)
    print("DisplayFile of a 1 MiB screen file through the FOSSIL, CP437 and UTF-8 callers")
    print("%-6s %12s %10s %14s" % ("", "best MB/s", "median", "bytes on line"))
    for charset, values in rates.items():
        print("%-6s %12.1f %10.1f %14d" % (charset, max(values), statistics.median(values), received[charset]))
    print("utf8 / cp437 (medians, bytes of the file a second): %.2f" % (
        statistics.median(rates["utf8"]) / statistics.median(rates["cp437"])))


if __name__ == "__main__":
    main()
