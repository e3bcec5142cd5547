#!/usr/bin/env bash
# End to end: the output level changed four times (-6 dB and 0 dB in turn) while a tone plays,
# through the sound player on a private sound server whose output is recorded
# (scripts/measure_level_holes.sh with the tests' vt-level-probe). Around each change and each
# level step heard the recording must have no hole and one steady phase (no restart: the rising
# zero crossings within 0.02 periods of one line), and the four steps of 6 dB must be heard, down
# and up in turn, each within 250 ms of its change: the level acts where the sound leaves for the
# server, not behind the seven seconds the player keeps queued, and what the server already holds
# (700 ms) is written again at the new level. A hole elsewhere (an overloaded machine
# starving the sound server) is reported, with where it lies, but is not the level's doing.
# Arguments: the build folder, the sound server (pulse, the default, or pipewire).
set -uo pipefail
build=$(cd "${1:?usage: level_change_test.sh BUILD_DIR [pulse|pipewire]}" && pwd)
stack=${2:-pulse}
here=$(cd "$(dirname "$0")" && pwd)
capture=$(mktemp /tmp/vt-level-capture.XXXXXX)
trap 'rm -f "$capture" "$capture.marks"' EXIT
out=$(VT_KEEP_CAPTURE="$capture" bash "$here/../../scripts/measure_level_holes.sh" "$build" 4 "$stack") \
  || { echo "FAIL: the measurement did not run" >&2; exit 1; }
echo "$out"
value() { sed -n "s/^ *$1=//p" <<<"$out"; }
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
[ "$(value holes_at_changes)" = 0 ] || fail "holes at the level changes: $(value holes_at_changes)"
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < 0.02 else 1)" "$(value phase_stray_at_changes)" \
  || fail "the phase moved by $(value phase_stray_at_changes) periods at a change: a restart or lost sound"
[ "$(value steps)" = 4 ] || fail "level steps heard: $(value steps), not 4"
python3 - "$(value step_db)" <<'PY' || fail "level steps of $(value step_db) dB, not -6,+6,-6,+6"
import sys
steps = [float(s) for s in sys.argv[1].split(",") if s]
want = [-6.0, 6.0, -6.0, 6.0]
sys.exit(0 if len(steps) == 4 and all(abs(s - w) <= 0.5 for s, w in zip(steps, want)) else 1)
PY
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) <= 250 else 1)" "$(value longest_delay_ms)" \
  || fail "a level change was heard $(value longest_delay_ms) ms after it was made"
if [ "$failures" -gt 0 ] || [ "$(value holes)" != 0 ]; then
  echo "where the holes and steps lie (frames; the changes at $(cat "$capture.marks")):"
  python3 "$here/analyze_changes.py" --level --each "$capture" $(cat "$capture.marks") | grep -E '^(hole|level step)'
  uptime
fi
exit $((failures > 0))
