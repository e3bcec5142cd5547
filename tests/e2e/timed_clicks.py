#!/usr/bin/env python3
"""Clicks the mouse where it stands N times, INTERVAL seconds apart, and prints for each click
the frame of a growing capture (raw s16le, 2 channels) at which the click was sent, placed on the
capture's timeline by a clock fitted to the capture's growth (the sound server appends in small
chunks at the real pace). The clicks go straight to the X server through the XTest extension
(ctypes), so no process start lies between the moment noted and the click. Standard library only.

usage: timed_clicks.py CAPTURE N INTERVAL
"""
import ctypes
import os
import statistics
import sys
import threading
import time

RATE = 44100


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    path, count, interval = argv[1], int(argv[2]), float(argv[3])
    samples = []  # (monotonic time, frames) whenever the capture grew
    done = threading.Event()

    def watch():
        last = -1
        while not done.is_set():
            size = os.stat(path).st_size // 4
            now = time.monotonic()
            if size != last:
                samples.append((now, size))
                last = size
            time.sleep(0.001)

    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no X display")

    watcher = threading.Thread(target=watch)
    watcher.start()
    time.sleep(0.5)
    clicks = []
    for _ in range(count):
        clicks.append(time.monotonic())
        xtst.XTestFakeButtonEvent(display, 1, 1, 0)
        xtst.XTestFakeButtonEvent(display, 1, 0, 0)
        x11.XFlush(display)
        time.sleep(interval)
    done.set()
    x11.XCloseDisplay(display)
    watcher.join()
    # frames = RATE x t + offset; the offset from the chunks seen (a chunk is seen just after it
    # was written, so the smallest offsets are the truest).
    offsets = sorted(f - RATE * t for t, f in samples[1:])
    offset = statistics.median(offsets[: max(1, len(offsets) // 4)])
    print(" ".join(str(int(RATE * t + offset)) for t in clicks))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
