#!/usr/bin/env python3
"""Reads a capture of the test sound server (raw s16le, 2 channels, 44100 Hz) and reports, as
key=value lines, what sounded: where the sound starts and ends, how long it lasts, its frequency
(from interpolated zero crossings of the left channel), and gaps (runs of near-silence inside
the sound). Standard library only.

usage: analyze_capture.py CAPTURE [--mark-frame N]
  --mark-frame N  also report how many seconds after frame N the sound was last heard
"""
import argparse
import array
import sys

RATE = 44100


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("capture")
    parser.add_argument("--mark-frame", type=int, default=None)
    args = parser.parse_args()

    samples = array.array("h")
    with open(args.capture, "rb") as f:
        data = f.read()
    data = data[: len(data) - len(data) % 4]
    samples.frombytes(data)
    if sys.byteorder != "little":
        samples.byteswap()
    left = samples[0::2]
    n = len(left)
    peak = max((abs(x) for x in left), default=0)
    print(f"frames={n}")
    print(f"peak={peak}")
    if peak < 100:
        print("sounding=0")
        return 0
    loud = peak * 0.1
    first = next(i for i in range(n) if abs(left[i]) > loud)
    last = next(i for i in range(n - 1, -1, -1) if abs(left[i]) > loud)
    # Extend to the quarter-periods around the outermost loud samples: the sound starts and ends
    # at whatever phase the tone was in, so count from the first and last non-silent sample.
    quiet = peak * 0.002
    while first > 0 and abs(left[first - 1]) > quiet:
        first -= 1
    while last + 1 < n and abs(left[last + 1]) > quiet:
        last += 1
    print("sounding=1")
    print(f"first_frame={first}")
    print(f"last_frame={last}")
    print(f"length_s={(last - first + 1) / RATE:.6f}")

    # Rising zero crossings, interpolated, over the sounding part.
    crossings = []
    for i in range(first + 1, last + 1):
        a, b = left[i - 1], left[i]
        if a < 0 <= b:
            crossings.append(i - 1 + (-a) / (b - a))
    if len(crossings) >= 3:
        periods = len(crossings) - 1
        print(f"frequency_hz={periods * RATE / (crossings[-1] - crossings[0]):.4f}")

    # A gap: more than 3 samples in a row below 2% of the peak, inside the sound.
    small = peak * 0.02
    gaps = 0
    longest = 0
    run = 0
    for i in range(first, last + 1):
        if abs(left[i]) < small:
            run += 1
        else:
            if run > 3:
                gaps += 1
                longest = max(longest, run)
            run = 0
    print(f"gaps={gaps}")
    print(f"longest_gap_frames={longest}")
    if args.mark_frame is not None:
        print(f"after_mark_s={(last - args.mark_frame) / RATE:.6f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
