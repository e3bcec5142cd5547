#!/usr/bin/env python3
"""Presses a key combination on the X display ($DISPLAY) and prints the milliseconds from the key
going out to the end of process PID; "timeout" and exit status 1 when it has not ended after
LIMIT seconds. Usage: key_to_end.py PID KEY[+KEY...] [LIMIT]   (e.g. 1234 ctrl+q 5)

The connection to the display is made before the clock starts, and the process's end is taken
from a pidfd, so the figure holds neither a tool's start nor a polling interval: only the X
server's delivery and the program's own end.
"""
import ctypes
import os
import select
import sys
import time

KEYSYMS = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}


def main():
    pid = int(sys.argv[1])
    names = [KEYSYMS.get(k, k) for k in sys.argv[2].split("+")]
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else 5.0
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("key_to_end: cannot open the display")
    codes = [x11.XKeysymToKeycode(display, x11.XStringToKeysym(n.encode())) for n in names]
    if 0 in codes:
        sys.exit("key_to_end: no key for " + sys.argv[2])
    end = os.pidfd_open(pid)
    t0 = time.monotonic()
    for code in codes:
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
    for code in reversed(codes):
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x11.XFlush(display)
    ready, _, _ = select.select([end], [], [], limit)
    if not ready:
        print("timeout")
        sys.exit(1)
    print(round((time.monotonic() - t0) * 1000))


if __name__ == "__main__":
    main()
