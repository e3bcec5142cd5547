#!/usr/bin/env python3
"""Reads a capture of the test sound server (raw s16le, 2 channels, 44100 Hz) of a tone whose
frequency was changed while it played, and reports as key=value lines: the holes (runs of
near-silence longer than 3 samples inside the sound) with their number, median and longest in ms,
and for each change the delay from the change to the new sound, found where the periods between
rising zero crossings after the change stop matching the period before it (to within a period).
Standard library only.

With --level the changes were of the output level, the tone going on: instead of the delays to a
new sound it reports how far the rising zero crossings stray from one steady phase (a restart or
a lost stretch moves them), and the steps of the level heard (10 ms peaks moving by more than
1 dB), each paired with its change in order: their number, sizes in dB and delays from the change.

With --starts the frames were Play and Stop in turn, each Play from silence: it reports the delay
from each Play to the first frame heard.

usage: analyze_changes.py [--level|--starts] [--each] CAPTURE FRAME...   (FRAME: where a change was made, in frames)
"""
import math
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
    args = [a for a in argv[1:] if not a.startswith("--")]
    if not args:
        sys.exit(__doc__)
    samples = array.array("h")
    with open(args[0], "rb") as f:
        data = f.read()
    samples.frombytes(data[: len(data) - len(data) % 4])
    if sys.byteorder != "little":
        samples.byteswap()
    left = samples[0::2]
    marks = sorted(int(a) for a in args[1:])
    peak = max((abs(x) for x in left), default=0)
    if peak < 100:
        print("sounding=0")
        return 1
    loud = peak * 0.1
    if "--starts" in sys.argv:
        return report_starts(left, loud, marks)
    first = next(i for i in range(len(left)) if abs(left[i]) > loud)
    last = next(i for i in range(len(left) - 1, -1, -1) if abs(left[i]) > loud)

    small = peak * 0.02
    holes = []
    hole_ends = []
    run = 0
    for i in range(first, last + 1):
        if abs(left[i]) < small:
            run += 1
        else:
            if run > 3:
                holes.append(run)
                hole_ends.append(i)
                if "--each" in sys.argv:
                    print(f"hole of {run} frames ending at frame {i}")
            run = 0
    ms = [1000.0 * h / RATE for h in holes]
    print(f"holes={len(holes)}")
    print(f"median_hole_ms={statistics.median(ms) if ms else 0:.1f}")
    print(f"longest_hole_ms={max(ms) if ms else 0:.1f}")

    crossings = rising_crossings(left, first, last)
    if "--level" in sys.argv:
        report_level(left, first, last, crossings, marks, list(zip(hole_ends, holes)))
        return 0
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


def report_starts(left, loud, marks):
    """The marks were Play and Stop in turn, from silence: the delay from each Play to the first
    frame heard after it."""
    delays = []
    for m in marks[0::2]:
        start = next((i for i in range(max(m, 0), len(left)) if abs(left[i]) > loud), None)
        if start is not None:
            delays.append(1000.0 * (start - m) / RATE)
            if "--each" in sys.argv:
                print(f"play at frame {m}: heard from {start}, {delays[-1]:.1f} ms")
    print(f"starts={len(marks[0::2])}")
    print(f"starts_heard={len(delays)}")
    if delays:
        print(f"median_start_ms={statistics.median(delays):.1f}")
        print(f"longest_start_ms={max(delays):.1f}")
    return 0 if len(delays) == len(marks[0::2]) else 1


def phase_stray(crossings):
    """How far crossings stray from one steady phase, in periods, and the period: each crossing's
    period number, then the line through them all."""
    period = statistics.median(crossings[k + 1] - crossings[k] for k in range(len(crossings) - 1))
    numbers = [round((c - crossings[0]) / period) for c in crossings]
    mean_n = statistics.fmean(numbers)
    mean_c = statistics.fmean(crossings)
    slope = (sum((n - mean_n) * (c - mean_c) for n, c in zip(numbers, crossings))
             / sum((n - mean_n) ** 2 for n in numbers))
    stray = max(abs(c - (mean_c + (n - mean_n) * slope)) for n, c in zip(numbers, crossings))
    return stray / slope, slope


def report_level(left, first, last, crossings, marks, holes):
    stray, period = phase_stray(crossings)
    print(f"period_frames={period:.4f}")
    print(f"phase_stray_periods={stray:.3f}")

    window = RATE // 100
    peaks = [max(abs(x) for x in left[i:i + window]) for i in range(first, last - window, window)]
    # Where the 10 ms peak moved by more than 1 dB, windows joined while it moves: (the window
    # before, the last window that moved). A 10 ms ramp can begin in the window before the first
    # one that moved by more than 1 dB, and end in the window after the last one, so a step is
    # measured from the window before the one before it to the one after its last move.
    moves = []
    for k in range(1, len(peaks)):
        if peaks[k - 1] <= 0 or peaks[k] <= 0:
            continue
        if abs(20 * math.log10(peaks[k] / peaks[k - 1])) > 1.0:
            if moves and k - moves[-1][1] <= 1:
                moves[-1] = (moves[-1][0], k)
            else:
                moves.append((k - 1, k))
    steps = []  # (frame, dB, frame): where the step begins, its size, where its last move is
    for before, moved in moves:
        settled, after = max(before - 1, 0), min(moved + 1, len(peaks) - 1)
        if peaks[settled] > 0 and peaks[after] > 0:
            steps.append((first + before * window, 20 * math.log10(peaks[after] / peaks[settled]),
                          first + moved * window))
    if "--each" in sys.argv:
        for start, db, _ in steps:
            print(f"level step of {db:+.1f} dB at frame {start}")
    print(f"steps={len(steps)}")
    print("step_db=" + ",".join(f"{db:+.1f}" for _, db, _ in steps))
    # Around each change and each step heard (0.3 s after a change, 0.1 s either side of a step):
    # holes there, and the phase there, whatever the rest of the recording went through.
    spans = [(m, m + 3 * RATE // 10) for m in marks] + [(a - RATE // 10, b + RATE // 10) for a, _, b in steps]
    near = [(end, n) for end, n in holes if any(end - n <= hi and end >= lo for lo, hi in spans)]
    print(f"holes_at_changes={len(near)}")
    local = [phase_stray([c for c in crossings if lo <= c <= hi])[0] for lo, hi in spans
             if sum(1 for c in crossings if lo <= c <= hi) > 10]
    print(f"phase_stray_at_changes={max(local, default=0):.3f}")
    delays = [1000.0 * (start - m) / RATE for (start, _, _), m in zip(steps, marks)]
    if delays:
        print(f"median_delay_ms={statistics.median(delays):.0f}")
        print(f"longest_delay_ms={max(delays):.0f}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
