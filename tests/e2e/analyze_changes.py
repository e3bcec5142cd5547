#!/usr/bin/env python3
"""Reads a capture of the test sound server (raw s16le, 2 channels, 44100 Hz) of a tone whose
frequency was changed while it played, and reports as key=value lines: the holes (runs of
near-silence longer than 3 samples inside the sound) with their number, median and longest in ms,
and for each change the delay from the change to the new sound, found where the periods between
rising zero crossings after the change stop matching the period before it (to within a period).
Standard library only.

usage: analyze_changes.py CAPTURE FRAME...   (FRAME: where a change was made, in frames)
"""
import array
import statistics
import sys

RATE = 44100


def rising_crossings(left, first, last):
    out = []
    for i in range(first + 1, last + 1):
        a, b = left[i - 1], left[i]
        if a < 0 <= b:
            out.append(i - 1 + (-a) / (b - a))
    return out


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    samples = array.array("h")
    with open(argv[1], "rb") as f:
        data = f.read()
    samples.frombytes(data[: len(data) - len(data) % 4])
    if sys.byteorder != "little":
        samples.byteswap()
    left = samples[0::2]
    marks = sorted(int(a) for a in argv[2:] if not a.startswith("--"))
    peak = max((abs(x) for x in left), default=0)
    if peak < 100:
        print("sounding=0")
        return 1
    loud = peak * 0.1
    first = next(i for i in range(len(left)) if abs(left[i]) > loud)
    last = next(i for i in range(len(left) - 1, -1, -1) if abs(left[i]) > loud)

    small = peak * 0.02
    holes = []
    run = 0
    for i in range(first, last + 1):
        if abs(left[i]) < small:
            run += 1
        else:
            if run > 3:
                holes.append(run)
                if "--each" in sys.argv:
                    print(f"hole of {run} frames ending at frame {i}")
            run = 0
    ms = [1000.0 * h / RATE for h in holes]
    print(f"holes={len(holes)}")
    print(f"median_hole_ms={statistics.median(ms) if ms else 0:.1f}")
    print(f"longest_hole_ms={max(ms) if ms else 0:.1f}")

    crossings = rising_crossings(left, first, last)
    delays = []
    for m in marks:
        before = [crossings[k + 1] - crossings[k] for k in range(len(crossings) - 1)
                  if m - RATE * 0.05 <= crossings[k] and crossings[k + 1] <= m]
        if len(before) < 3:
            continue
        old = statistics.median(before)
        after = [k for k in range(len(crossings) - 4) if crossings[k] >= m]
        start = None
        for k in after:
            p0 = crossings[k + 1] - crossings[k]
            if abs(p0 - old) <= 0.02 * old:
                continue
            # The first period that differs: the junction lies within it (the old tone's last
            # period cut short, or the new tone's first), so the new sound starts at most one
            # period after its beginning. A steady new tone must follow.
            p2 = crossings[k + 3] - crossings[k + 2]
            p3 = crossings[k + 4] - crossings[k + 3]
            if abs(p2 - p3) <= 0.02 * p3 and abs(p2 - old) > 0.02 * old:
                start = crossings[k]
            break
        if start is not None:
            delays.append(1000.0 * (start - m) / RATE)
            if "--each" in sys.argv:
                print(f"change at frame {m}: period {old:.2f} -> new sound at {start:.0f}, {delays[-1]:.1f} ms")
    print(f"changes={len(marks)}")
    print(f"changes_timed={len(delays)}")
    if delays:
        print(f"median_delay_ms={statistics.median(delays):.1f}")
        print(f"longest_delay_ms={max(delays):.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
