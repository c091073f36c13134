#!/usr/bin/python3
"""Times two shell commands in alternation (A, B, A, B, ...) so that a change in the machine's
load falls on both alike, and prints the median wall time of each and their ratio.

usage: compare.py NAME RUNS COMMAND_A COMMAND_B"""

import statistics
import subprocess
import sys
import time


def wall_time(command):
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main(name, runs, ours, theirs):
    wall_time(ours)
    wall_time(theirs)  # warm-up: language data and libraries in the page cache
    times = {ours: [], theirs: []}
    for _ in range(int(runs)):
        for command in (ours, theirs):
            times[command].append(wall_time(command))
    a, b = statistics.median(times[ours]), statistics.median(times[theirs])
    spread = lambda values: f"{min(values):.3f}-{max(values):.3f}"
    print(f"{name}: vision.ocr {a:.3f} s ({spread(times[ours])}), tesseract {b:.3f} s "
          f"({spread(times[theirs])}), medians of {runs}, ratio {a / b:.3f} (target at most 1.15)")


if __name__ == "__main__":
    main(*sys.argv[1:])
