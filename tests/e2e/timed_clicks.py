#!/usr/bin/env python3
"""Clicks the mouse where it stands (or, with --key, presses the key KEYSYM) N times, INTERVAL
seconds apart, and prints for each click
the frame of a growing capture (raw s16le, 2 channels) at which the click was sent, placed on the
capture's timeline by a clock fitted to the capture's growth (the sound server appends in small
chunks at the real pace). The clicks go straight to the X server through the XTest extension
(ctypes), so no process start lies between the moment noted and the click. Standard library only.

usage: timed_clicks.py [--key KEYSYM] CAPTURE N INTERVAL
"""
import ctypes
import sys
import time

from capture_clock import CaptureClock


def main(argv):
    key = None
    if len(argv) == 6 and argv[1] == "--key":
        key, argv = argv[2], argv[:1] + argv[3:]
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
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no X display")

    code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(key.encode())) if key else 0
    if key and not code:
        sys.exit(f"no key {key}")

    clock = CaptureClock(path)
    clock.start()
    clicks = []
    for _ in range(count):
        clicks.append(time.monotonic())
        if key:
            xtst.XTestFakeKeyEvent(display, code, 1, 0)
            xtst.XTestFakeKeyEvent(display, code, 0, 0)
        else:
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
