#!/usr/bin/env bash
# End to end: a change while a sound plays, to a sound shorter than what the sound server still
# holds of the old one. vt-level-probe plays a continuous 1000 Hz sine and, after 1.5 s, changes
# it to a timed 150 ms 2000 Hz sine, on a private sound server (argument 2: pulse, the default, or
# pipewire) whose output is recorded. The new sound must be heard whole (150 ms, +-15) and be the
# last thing heard: nothing of the old sound after it. Argument 1: the build folder.
set -uo pipefail
build=$(cd "${1:?usage: short_change_test.sh BUILD_DIR [pulse|pipewire]}" && pwd)
stack=${2:-pulse}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=server_stack.sh
source "$here/server_stack.sh"
stack_start "$stack" || exit 1
capture="$STACK_DIR/capture.raw"
stack_record "$capture" || { echo "cannot record the sound server" >&2; exit 1; }
sleep 0.3
start=$(stat -c %s "$capture")
{ sleep 1.5; echo short; sleep 1.5; } | "$build/tests/vt-level-probe" >/dev/null || { echo "FAIL: the probe failed" >&2; exit 1; }
sleep 0.5
tail -c +"$((start - start % 4 + 1))" "$capture" >"$STACK_DIR/segment.raw"
python3 - "$STACK_DIR/segment.raw" <<'PY'
import array, sys
RATE = 44100
s = array.array("h")
data = open(sys.argv[1], "rb").read()
s.frombytes(data[: len(data) - len(data) % 4])
left = s[0::2]
peak = max((abs(x) for x in left), default=0)
if peak < 100:
    print("FAIL: nothing was heard", file=sys.stderr)
    sys.exit(1)
loud = [i for i, x in enumerate(left) if abs(x) > peak * 0.1]
last = loud[-1]
def freq(a, b):  # rising zero crossings per second over left[a:b]
    n = sum(1 for i in range(max(a, 1), b) if left[i - 1] < 0 <= left[i])
    return n * RATE / (b - a)
# Walk back from the end in 10 ms windows while the sound is the new one (about 2000 Hz).
w = RATE // 100
end = last + 1
tail_hz = freq(end - 2 * w, end)
b = end
while b - w > 0 and abs(freq(b - w, b) - 2000) < 300:
    b -= w
new_ms = (end - b) * 1000 / RATE
print(f"last sound: {tail_hz:.0f} Hz; the new sound lasts about {new_ms:.0f} ms; before it {freq(b - 4 * w, b):.0f} Hz")
ok = abs(tail_hz - 2000) < 150 and 130 <= new_ms <= 170
if not ok:
    print("FAIL: the short sound is not heard whole as the last sound", file=sys.stderr)
sys.exit(0 if ok else 1)
PY
rc=$?
[ "$rc" -eq 0 ] && echo "short change on $stack: all checks passed"
exit "$rc"
