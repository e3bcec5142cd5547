#!/usr/bin/env python3
"""Clicks the mouse where it stands N times, INTERVAL seconds apart, and prints for each click
the frame of a growing capture (raw s16le, 2 channels) at which the click was sent, placed on the
capture's timeline by a clock fitted to the capture's growth (the sound server appends in small
chunks at the real pace). The clicks go straight to the X server through the XTest extension
(ctypes), so no process start lies between the moment noted and the click. Standard library only.

usage: timed_clicks.py CAPTURE N INTERVAL
"""
import ctypes
import sys
import time

from capture_clock import CaptureClock


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    path, count, interval = argv[1], int(argv[2]), float(argv[3])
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

    clock = CaptureClock(path)
    clock.start()
    clicks = []
    for _ in range(count):
        clicks.append(time.monotonic())
        xtst.XTestFakeButtonEvent(display, 1, 1, 0)
        xtst.XTestFakeButtonEvent(display, 1, 0, 0)
        x11.XFlush(display)
        time.sleep(interval)
    clock.stop()
    x11.XCloseDisplay(display)
    print(" ".join(str(f) for f in clock.frames(clicks)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
