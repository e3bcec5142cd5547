#!/usr/bin/python3
"""Measures the noise sources as varnel-tone renders them: 60 s each of white, pink and brown
noise, their spectra averaged over 64k-sample Hann windows (half overlapping), and from them:
  - the slope of the best line through the octave bands' levels from 20 Hz to 20 kHz, in dB per
    octave (white 0, pink -3, brown -6 wanted), and the largest distance of a band from that line;
  - the largest distance of a band from the wanted slope's line (through the bands' mean);
  - the mean of the samples (a DC offset or drift), in dB relative to the RMS, and the RMS in dBFS.
Usage: scripts/measure_noise.py [BUILD-FOLDER]   (default: build). Needs python3-numpy."""
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
tool = os.path.join(build, "cli", "varnel-tone")
SECONDS = 60
SIZE = 65536

print(f"{'noise':6} {'slope dB/oct':>12} {'off its line':>12} {'off wanted':>10} {'mean/RMS dB':>11} {'RMS dBFS':>8}")
with tempfile.TemporaryDirectory() as folder:
    for name, wanted in (("White", 0.0), ("Pink", -3.0), ("Brown", -6.0)):
        path = os.path.join(folder, name + ".wav")
        subprocess.run([tool, "render", path, "--menu", name + " Noise", "--seconds", str(SECONDS)], check=True)
        with wave.open(path) as w:
            rate = w.getframerate()
            x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
        window = np.hanning(SIZE)
        starts = range(0, len(x) - SIZE + 1, SIZE // 2)
        power = np.mean([np.abs(np.fft.rfft(x[s:s + SIZE] * window)) ** 2 for s in starts], axis=0)
        freqs = np.fft.rfftfreq(SIZE, 1.0 / rate)
        centres, levels = [], []
        f = 20.0
        while f <= 20000.0 * 1.01:
            band = (freqs >= f * 2 ** -0.5) & (freqs < min(f * 2 ** 0.5, rate / 2))
            centres.append(np.log2(f / 20.0))
            levels.append(10 * np.log10(np.mean(power[band])))  # density: per bin
            f *= 2
        centres, levels = np.array(centres), np.array(levels)
        slope, offset = np.polyfit(centres, levels, 1)
        off_line = np.max(np.abs(levels - (slope * centres + offset)))
        wanted_line = wanted * centres + np.mean(levels - wanted * centres)
        off_wanted = np.max(np.abs(levels - wanted_line))
        rms = np.sqrt(np.mean(x ** 2))
        mean_db = 20 * np.log10(max(abs(np.mean(x)), 1e-12) / rms)
        print(f"{name:6} {slope:12.2f} {off_line:12.2f} {off_wanted:10.2f} {mean_db:11.1f} {20 * np.log10(rms):8.1f}")
