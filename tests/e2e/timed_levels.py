#!/usr/bin/env python3
"""Writes each LEVEL (decibels) as a line into the FIFO OUT, INTERVAL seconds apart, and prints
for each the frame of a growing capture (raw s16le, 2 channels) at which it was written, placed
on the capture's timeline by the capture's clock (capture_clock.py). Standard library only.

usage: timed_levels.py CAPTURE OUT INTERVAL LEVEL...
"""
import sys
import time

from capture_clock import CaptureClock


def main(argv):
    if len(argv) < 5:
        sys.exit(__doc__)
    path, out, interval, levels = argv[1], argv[2], float(argv[3]), argv[4:]
    clock = CaptureClock(path)
    clock.start()
    moments = []
    with open(out, "w") as fifo:
        for level in levels:
            moments.append(time.monotonic())
            fifo.write(level + "\n")
            fifo.flush()
            time.sleep(interval)
    clock.stop()
    print(" ".join(str(f) for f in clock.frames(moments)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
