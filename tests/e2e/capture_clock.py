"""Places moments on the timeline of a growing capture (raw s16le, 2 channels, 44100 Hz): a thread
notes the capture's size whenever it grows, and a clock fitted to that growth (the sound server
appends in small chunks at the real pace) turns a time.monotonic() moment into a frame. Standard
library only; used by timed_clicks.py and timed_levels.py."""
import os
import statistics
import threading
import time

RATE = 44100


class CaptureClock:
    def __init__(self, path):
        self._path = path
        self._samples = []  # (monotonic time, frames) whenever the capture grew
        self._done = threading.Event()
        self._watcher = threading.Thread(target=self._watch)

    def _watch(self):
        last = -1
        while not self._done.is_set():
            size = os.stat(self._path).st_size // 4
            now = time.monotonic()
            if size != last:
                self._samples.append((now, size))
                last = size
            time.sleep(0.001)

    def start(self):
        self._watcher.start()
        time.sleep(0.5)

    def stop(self):
        self._done.set()
        self._watcher.join()

    def frames(self, moments):
        """The capture frames of moments (time.monotonic() values), after stop()."""
        # frames = RATE x t + offset; the offset from the chunks seen (a chunk is seen just after
        # it was written, so the smallest offsets are the truest).
        offsets = sorted(f - RATE * t for t, f in self._samples[1:])
        offset = statistics.median(offsets[: max(1, len(offsets) // 4)])
        return [int(RATE * t + offset) for t in moments]
