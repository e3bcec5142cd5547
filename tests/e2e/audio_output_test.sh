#!/usr/bin/env bash
# End to end, the audio output against a private sound server: `devices` lists the server's output
# (ALSA's "pulse" device) and marks a default; `play --device` with a name that matches nothing
# exits 2 naming it; a killed server ends `play` with exit 1 and "the audio output was lost" soon
# after, not by the 28 s stall rule; and in the window, changes made while the sound plays leave
# no hole over 20 ms in the recording. Argument 1: the build folder.
set -uo pipefail
build=$(cd "${1:?usage: audio_output_test.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tool="$build/cli/varnel-tone"
# shellcheck source=pulse_daemon.sh
source "$here/pulse_daemon.sh"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pulse_start || exit 1
work="$PULSE_DIR/work"
mkdir -p "$work"
"$tool" menu "$work/endless.tdf" "Constant (Continuous)" >/dev/null

echo "devices"
"$tool" devices >"$work/devices.out" 2>&1 || fail "devices exited with $?"
cat "$work/devices.out"
grep -qE '^[ *] [0-9]+  pulse  \[ALSA\]$' "$work/devices.out" || fail "the sound server's device is not listed"
grep -qE '^\* [0-9]+  ' "$work/devices.out" || fail "no device is marked as the default"

echo "play --device with a name that matches nothing"
"$tool" play --device no-such-card "$work/endless.tdf" >"$work/nomatch.out" 2>"$work/nomatch.err"
rc=$?
[ "$rc" -eq 2 ] || fail "exit $rc"
[ "$(wc -l <"$work/nomatch.err")" -eq 1 ] && grep -q "no-such-card" "$work/nomatch.err" &&
  grep -q 'varnel-tone devices' "$work/nomatch.err" || fail "said: $(cat "$work/nomatch.err")"
[ ! -s "$work/nomatch.out" ] || fail "it played"

echo "play --device by a part of a name"
timeout 10 "$tool" play --device PULS "$work/endless.tdf" >"$work/named.out" 2>&1 &
player=$!
sleep 2.5
kill -INT "$player"
wait "$player"
rc=$?
[ "$rc" -eq 0 ] || fail "play --device PULS exited with $rc: $(cat "$work/named.out")"
grep -qx '0.1000' "$work/named.out" || fail "play --device PULS heard nothing"

echo "changes while the window plays"
if [ -x "$build/app/varnel-tone-generator" ]; then
  bash "$root/scripts/measure_change_holes.sh" "$build" 8 >"$work/holes.txt" 2>&1 || fail "the measurement failed"
  cat "$work/holes.txt"
  longest=$(sed -n 's/^ *longest_hole_ms=//p' "$work/holes.txt")
  python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) <= 20 else 1)" "${longest:-999}" ||
    fail "a hole of ${longest:-?} ms at a change"
else
  echo "skipped: no window program in this build"
fi

echo "a killed sound server"
"$tool" play "$work/endless.tdf" >"$work/killed.out" 2>"$work/killed.err" &
player=$!
sleep 2.5
t0=$(date +%s%N)
kill -KILL "$PULSE_PID"
wait "$PULSE_PID" 2>/dev/null
PULSE_PID=
for _ in $(seq 1 100); do
  kill -0 "$player" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$player" 2>/dev/null; then
  fail "play still runs 10 s after the server was killed"
  kill -KILL "$player"
fi
wait "$player"
rc=$?
echo "ended after $((($(date +%s%N) - t0) / 1000000)) ms with exit $rc"
[ "$rc" -eq 1 ] || fail "exit $rc after the server was killed"
grep -q "the audio output was lost" "$work/killed.err" || fail "said: $(cat "$work/killed.err")"
pulse_stop

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "audio output end-to-end: all checks passed"
