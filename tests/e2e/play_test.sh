#!/usr/bin/env bash
# End to end: `varnel-tone play` against a private sound server whose output is recorded at the
# real pace. A timed 1 s 1000 Hz tone must sound 1.000 s (+-10 ms) at 1000 Hz (+-1) without gaps
# and end the program with exit 0; a continuous tone must be gone from the recording within
# 200 ms of SIGINT, again with exit 0, its positions counting up from 0; without any output device the program must say "Unable to
# start playback." and exit 1. Argument 1: the build folder; argument 2: the sound server, pulse
# (a private PulseAudio, recorded through a pipe sink; the default) or pipewire (a private
# PipeWire stack, recorded through the default sink's monitor).
set -uo pipefail
build=$(cd "${1:?usage: play_test.sh BUILD_DIR [pulse|pipewire]}" && pwd)
stack=${2:-pulse}
here=$(cd "$(dirname "$0")" && pwd)
tool="$build/cli/varnel-tone"
analyze="python3 $here/analyze_capture.py"
# shellcheck source=server_stack.sh
source "$here/server_stack.sh"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
value() {  # key file
  sed -n "s/^$1=//p" "$2"
}
within() {  # value low high
  python3 -c "import sys; v,lo,hi=map(float,sys.argv[1:]); sys.exit(0 if lo <= v <= hi else 1)" "$1" "$2" "$3"
}

stack_start "$stack" || exit 1
work="$STACK_DIR/work"
mkdir -p "$work"
capture="$work/capture.raw"
stack_record "$capture" || { echo "cannot record the sound server" >&2; exit 1; }

# Bytes recorded so far, on a frame boundary.
recorded() {
  local n
  n=$(stat -c %s "$capture")
  echo $((n - n % 4))
}
# The recording from byte $1 on.
segment() {
  tail -c +"$(($1 + 1))" "$capture" >"$2"
}

# 0. No output device at all (an ALSA configuration whose only device does not exist): Play
#    fails, the program says so and exits 1.
printf 'pcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n' >"$work/nodevice.conf"
"$tool" menu "$work/timed.tdf" "Constant (Specified Duration)" >/dev/null
ALSA_CONFIG_PATH="$work/nodevice.conf" PULSE_SERVER="unix:$work/no-server" timeout 20 \
  "$tool" play "$work/timed.tdf" >"$work/nodevice.out" 2>"$work/nodevice.err"
rc=$?
[ "$rc" -eq 1 ] || fail "play without a device exited with $rc"
[ "$(sed -n 1p "$work/nodevice.err")" = "Unable to start playback." ] &&
  sed -n 2p "$work/nodevice.err" | grep -q '^varnel-tone play: audio output: ..*' &&
  [ "$(wc -l <"$work/nodevice.err")" -eq 2 ] || fail "play without a device said: $(cat "$work/nodevice.err")"
[ ! -s "$work/nodevice.out" ] || fail "play without a device printed positions"

# 1. A timed tone ends by itself, every sample heard.
"$tool" menu "$work/timed.tdf" "Constant (Specified Duration)" >/dev/null
"$tool" set "$work/timed.tdf" 256 1000Hz >/dev/null
"$tool" set "$work/timed.tdf" 1536 1000ms >/dev/null
sleep 0.3
start=$(recorded)
timeout 20 "$tool" play "$work/timed.tdf" >"$work/timed.out" 2>"$work/timed.err"
rc=$?
[ "$rc" -eq 0 ] || fail "timed play exited with $rc: $(cat "$work/timed.err")"
[ "$(tail -n 1 "$work/timed.out")" = "1.0000" ] || fail "timed play's last position is not 1.0000"
sleep 0.5
segment "$start" "$work/timed.raw"
$analyze "$work/timed.raw" >"$work/timed.txt"
cat "$work/timed.txt"
[ "$(value sounding "$work/timed.txt")" = 1 ] || fail "nothing was heard"
within "$(value frequency_hz "$work/timed.txt")" 999 1001 || fail "frequency $(value frequency_hz "$work/timed.txt")"
within "$(value length_s "$work/timed.txt")" 0.990 1.010 || fail "sounding length $(value length_s "$work/timed.txt")"
[ "$(value gaps "$work/timed.txt")" = 0 ] || fail "$(value gaps "$work/timed.txt") gaps in the timed tone"

# 2. A continuous tone stops promptly on SIGINT.
"$tool" menu "$work/endless.tdf" "Constant (Continuous)" >/dev/null
"$tool" set "$work/endless.tdf" 256 1000Hz >/dev/null
start=$(recorded)
"$tool" play "$work/endless.tdf" >"$work/endless.out" 2>"$work/endless.err" &
player=$!
sleep 2
mark=$(( ($(recorded) - start) / 4 ))
kill -INT "$player"
for _ in $(seq 1 50); do
  kill -0 "$player" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$player" 2>/dev/null; then
  fail "play still runs 5 s after SIGINT"
  kill -KILL "$player"
fi
wait "$player"
rc=$?
[ "$rc" -eq 0 ] || fail "continuous play exited with $rc after SIGINT: $(cat "$work/endless.err")"
# The time heard since the start: from 0 up, never negative.
python3 - "$work/endless.out" <<'PY' || fail "continuous play's positions do not count up from 0: $(head -n 3 "$work/endless.out" | tr '\n' ' ')"
import sys
v = [float(line) for line in open(sys.argv[1])]
sys.exit(0 if len(v) >= 5 and v[0] == 0 and all(b > a for a, b in zip(v, v[1:])) else 1)
PY
sleep 0.5
segment "$start" "$work/endless.raw"
$analyze "$work/endless.raw" --mark-frame "$mark" >"$work/endless.txt"
cat "$work/endless.txt"
[ "$(value sounding "$work/endless.txt")" = 1 ] || fail "the continuous tone was not heard"
within "$(value after_mark_s "$work/endless.txt")" -1 0.200 ||
  fail "the tone went on $(value after_mark_s "$work/endless.txt") s after SIGINT"
[ "$(value gaps "$work/endless.txt")" = 0 ] || fail "$(value gaps "$work/endless.txt") gaps in the continuous tone"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "play end-to-end on $stack: all checks passed"
