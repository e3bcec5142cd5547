#!/usr/bin/env python3
"""Helpers of the window's end-to-end test: where to click in a screenshot, and what a recording
holds. Standard library only.

  window_probe.py play SHOT.ppm          x y of the toolbar's Play picture (its green triangle)
  window_probe.py views SHOT.ppm         the oscilloscope and spectrum show a sound (exit 0) or not
  window_probe.py button SHOT.ppm N      x y of the N-th toolbar picture (0 Play, 1 Stop, 2 Increase)
  window_probe.py first-row SHOT.ppm     x y inside the first row of the parameter list
  window_probe.py menu SHOT.ppm N        x y of the N-th (0-based) caption of the menu bar
  window_probe.py item SHOT.ppm N        x y of the N-th (0-based) item of a popup menu's picture
  window_probe.py selected-row SHOT.ppm  top and bottom y of the list's selected (highlighted) row
  window_probe.py small SHOT.ppm         rows the list has room for, and the status line's height
  window_probe.py tone RAW END F         the sound before byte offset END is a sine at F Hz
  window_probe.py square RAW END F       ... a square wave at F Hz (odd harmonics at 1/n)
  window_probe.py quiet RAW END          ... silence (below -60 dBFS)

RAW is what the sound server played: signed 16-bit little-endian, 44100 Hz, two channels. The
sound checks look at the left channel over the 0.5 s that end 0.1 s before END."""
import math
import struct
import sys

RATE = 44100
GREEN = (0, 150, 0)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while data[pos:pos + 1] not in (b"\n", b""):
                pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b"P6" or int(fields[3]) != 255:
        sys.exit("not an 8-bit P6 picture: " + path)
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]

    def at(x, y):
        i = 3 * (y * width + x)
        return pixels[i], pixels[i + 1], pixels[i + 2]
    return width, height, at


def dark(rgb):
    return sum(rgb) < 300


def groups(indices, gap):
    """Runs of indices whose neighbours are at most gap apart."""
    runs = []
    for i in indices:
        if runs and i - runs[-1][-1] <= gap:
            runs[-1].append(i)
        else:
            runs.append([i])
    return runs


def play_button(path):
    width, height, at = read_ppm(path)
    points = [(x, y) for y in range(height) for x in range(width) if at(x, y) == GREEN]
    if not points:
        sys.exit("no Play picture in " + path)
    return (sum(p[0] for p in points) // len(points), sum(p[1] for p in points) // len(points))


def toolbar_button(path, n):
    width, height, at = read_ppm(path)
    play_x, play_y = play_button(path)
    background = at(2, play_y)
    band = range(max(0, play_y - 6), min(height, play_y + 7))
    columns = [x for x in range(width) if any(at(x, y) != background for y in band)]
    pictures = [g for g in groups(columns, 2) if len(g) >= 6 and g[-1] >= play_x - 8]
    if n >= len(pictures):
        sys.exit("no toolbar picture %d in %s" % (n, path))
    g = pictures[n]
    return (g[0] + g[-1]) // 2, play_y


def first_row(path):
    width, height, at = read_ppm(path)
    _, play_y = play_button(path)
    x = width - 4
    for y in range(play_y, height):
        if at(x, y) == (255, 255, 255):
            return width // 4, y + 6
    sys.exit("no list under the toolbar in " + path)


def menu_caption(path, n):
    width, height, at = read_ppm(path)
    _, play_y = play_button(path)
    band = range(0, max(1, play_y - 12))
    columns = [x for x in range(width) if any(dark(at(x, y)) for y in band)]
    captions = groups(columns, 6)
    rows = [y for y in band if any(dark(at(x, y)) for x in range(width))]
    if n >= len(captions) or not rows:
        sys.exit("no menu caption %d in %s" % (n, path))
    c = captions[n]
    return (c[0] + c[-1]) // 2, (rows[0] + rows[-1]) // 2


def menu_item(path, n):
    width, height, at = read_ppm(path)
    # Text only: leave out the frame and the submenu arrows at the sides.
    xs = range(8, max(9, width - 24))
    rows = [y for y in range(2, height - 2) if any(dark(at(x, y)) for x in xs)]
    lines = groups(rows, 3)
    if n >= len(lines):
        sys.exit("the menu shows %d items, not %d" % (len(lines), n + 1))
    line = lines[n]
    return width // 3, (line[0] + line[-1]) // 2


def selected_row(path):
    """The highlight is the one strongly coloured band across the list's middle column."""
    width, height, at = read_ppm(path)
    x = width // 2

    def highlighted(rgb):
        return max(rgb) - min(rgb) > 60 and rgb != GREEN
    rows = [y for y in range(height) if highlighted(at(x, y)) and highlighted(at(x + 10, y))]
    bands = groups(rows, 1)
    if not bands:
        sys.exit("no selected row in " + path)
    band = max(bands, key=len)
    return band[0], band[-1]


def small_window(path):
    """The list is the white area under the toolbar (its selected row highlighted), the status line
    what is under the list; rows are as far apart as the first two lines of dark text."""
    width, height, at = read_ppm(path)
    _, play_y = play_button(path)
    def base(rgb):  # the list's white, or the highlight of its selected row
        return rgb == (255, 255, 255) or (max(rgb) - min(rgb) > 60 and rgb != GREEN)
    white = [y for y in range(play_y + 12, height) if sum(1 for x in range(width) if base(at(x, y))) > width // 4]
    if not white:
        sys.exit("no list in " + path)
    top, bottom = white[0], white[-1]
    text = [y for y in range(top, bottom + 1) if any(dark(at(x, y)) for x in range(4, width // 2))]
    lines = groups(text, 3)
    if len(lines) < 2:
        sys.exit("fewer than two rows of text in the list of " + path)
    pitch = lines[1][0] - lines[0][0]
    status = [y for y in range(bottom + 1, height) if any(dark(at(x, y)) for x in range(2, width - 2))]
    return (bottom - top + 1) // pitch, (status[-1] - status[0] + 1) if status else 0


def left_channel(path, end, seconds=0.5, before=0.1):
    frames = int(seconds * RATE)
    last = end // 4 - int(before * RATE)
    first = last - frames
    if first < 0:
        sys.exit("the recording is too short")
    with open(path, "rb") as f:
        f.seek(first * 4)
        data = f.read(frames * 4)
    if len(data) < frames * 4:
        sys.exit("the recording is too short")
    return [s / 32768.0 for s in struct.unpack("<%dh" % (2 * frames), data)[0::2]]


def level_db(samples, freq):
    """Amplitude of the component at freq (Goertzel, Hann window), in dB of full scale."""
    n = len(samples)
    k = 2.0 * math.cos(2.0 * math.pi * freq / RATE)
    s1 = s2 = 0.0
    for i, x in enumerate(samples):
        w = 0.5 - 0.5 * math.cos(2.0 * math.pi * i / (n - 1))
        s0 = x * w + k * s1 - s2
        s2, s1 = s1, s0
    power = s1 * s1 + s2 * s2 - k * s1 * s2
    amplitude = 2.0 * math.sqrt(max(power, 0.0)) / (n * 0.5)
    return 20.0 * math.log10(max(amplitude, 1e-9))


def check(ok, message):
    print(("ok: " if ok else "FAILED: ") + message)
    return ok


def tone(path, end, freq):
    x = left_channel(path, end)
    main = level_db(x, freq)
    others = {f: level_db(x, f) for f in (freq * 0.75, freq * 1.25, freq * 2, freq * 3)}
    good = check(main > -20, "%.0f Hz at %.1f dBFS" % (freq, main))
    for f, level in others.items():
        good &= check(level < main - 30, "%.0f Hz %.1f dB under it" % (f, main - level))
    return good


def square(path, end, freq):
    x = left_channel(path, end)
    base = level_db(x, freq)
    good = check(base > -20, "fundamental %.0f Hz at %.1f dBFS" % (freq, base))
    for n in (3, 5, 7):
        rel = level_db(x, freq * n) - base
        expected = -20.0 * math.log10(n)
        good &= check(abs(rel - expected) < 3.0, "harmonic %d at %.1f dB (a square wave: %.1f)" % (n, rel, expected))
    for n in (2, 4):
        rel = level_db(x, freq * n) - base
        good &= check(rel < -35.0, "even harmonic %d at %.1f dB" % (n, rel))
    return good


SCOPE_BACKGROUND = (24, 28, 32)
SCOPE_TRACE = (90, 220, 110)
SPECTRUM_LINE = (110, 180, 255)


def views(path):
    """The oscilloscope and the spectrum are shown with a sound: their background, the scope's
    trace across most of its width and the spectrum's line."""
    width, height, at = read_ppm(path)
    background = sum(1 for y in range(height) for x in range(width) if at(x, y) == SCOPE_BACKGROUND)
    trace = {x for y in range(height) for x in range(width) if at(x, y) == SCOPE_TRACE}
    line = sum(1 for y in range(height) for x in range(width) if at(x, y) == SPECTRUM_LINE)
    good = check(background > width * 60, "the views' background: %d pixels" % background)
    good &= check(len(trace) > width // 4, "the scope's trace over %d columns" % len(trace))
    good &= check(line > width // 4, "the spectrum's line: %d pixels" % line)
    return good


def quiet(path, end):
    samples = left_channel(path, end)
    rms = math.sqrt(sum(s * s for s in samples) / max(1, len(samples)))
    level = 20 * math.log10(max(rms, 1e-9))
    return check(level < -60.0, "silence at %.1f dBFS" % level)


def main(argv):
    what = argv[1]
    if what == "play":
        print("%d %d" % play_button(argv[2]))
    elif what == "first-row":
        print("%d %d" % first_row(argv[2]))
    elif what == "button":
        print("%d %d" % toolbar_button(argv[2], int(argv[3])))
    elif what == "menu":
        print("%d %d" % menu_caption(argv[2], int(argv[3])))
    elif what == "small":
        print("%d %d" % small_window(argv[2]))
    elif what == "selected-row":
        print("%d %d" % selected_row(argv[2]))
    elif what == "item":
        print("%d %d" % menu_item(argv[2], int(argv[3])))
    elif what == "tone":
        return 0 if tone(argv[2], int(argv[3]), float(argv[4])) else 1
    elif what == "square":
        return 0 if square(argv[2], int(argv[3]), float(argv[4])) else 1
    elif what == "views":
        return 0 if views(argv[2]) else 1
    elif what == "quiet":
        return 0 if quiet(argv[2], int(argv[3])) else 1
    else:
        sys.exit(__doc__)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
