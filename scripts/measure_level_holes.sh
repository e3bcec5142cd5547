#!/usr/bin/env bash
# Measures what is heard when the output level changes while a tone plays: the sound player
# (tests' vt-level-probe, a 1000 Hz stereo sine, its level set from standard input) on a private
# sound server whose output is recorded; CHANGES changes of the level, -6 dB and 0 dB in turn,
# 0.6 s apart. Prints the holes in the recording (number, median and longest in ms), how far the
# tone's rising zero crossings stray from one steady phase (a restart or a lost stretch would move
# them), the same two around each change and each step heard, and the level steps heard with their
# delays from the changes. STACK is the sound server: pulse (recorded through a pipe sink) or
# pipewire (through the sink's monitor).
# Usage: scripts/measure_level_holes.sh [BUILD-FOLDER] [CHANGES] [pulse|pipewire]
#        (default: build, 10 changes, pulse)
# Needs the test packages (scripts/deps.sh test) and a build with the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
changes=${2:-10}
stack=${3:-pulse}
probe="$build/tests/vt-level-probe"

probe_pid=
cleanup() {
  set +e  # everything here is best effort
  exec 3>&- 2>/dev/null
  [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null && wait "$probe_pid" 2>/dev/null
  stack_stop
}
# shellcheck source=tests/e2e/server_stack.sh
source "$root/tests/e2e/server_stack.sh"
stack_start "$stack"
trap cleanup EXIT
work="$STACK_DIR/level"
mkdir -p "$work"
mkfifo "$work/levels.fifo"
stack_record "$work/capture.raw"
sleep 0.5

"$probe" <"$work/levels.fifo" >"$work/probe.out" 2>"$work/probe.err" &
probe_pid=$!
exec 3>"$work/levels.fifo"  # held open until the end: the probe's input ends when it closes
for _ in $(seq 1 100); do
  grep -q '^playing$' "$work/probe.out" && break
  sleep 0.1
done
grep -q '^playing$' "$work/probe.out" || { cat "$work/probe.out" "$work/probe.err" >&2; exit 1; }
sleep 1
levels=()
for i in $(seq 1 "$changes"); do
  if [ $((i % 2)) -eq 1 ]; then levels+=(-6); else levels+=(0); fi
done
read -r -a marks < <(python3 "$root/tests/e2e/timed_levels.py" "$work/capture.raw" "$work/levels.fifo" 0.6 "${levels[@]}")
# The device applies a level as the sound leaves for the server: heard within its buffer.
sleep 1.5
exec 3>&-
wait "$probe_pid"
probe_pid=
sleep 0.3
[ -n "${VT_KEEP_CAPTURE:-}" ] && cp "$work/capture.raw" "$VT_KEEP_CAPTURE" && echo "${marks[*]}" >"$VT_KEEP_CAPTURE.marks"
echo "level change while playing on $stack: $changes changes between 0 and -6 dB 0.6 s apart, 1000 Hz stereo sine"
python3 "$root/tests/e2e/analyze_changes.py" --level "$work/capture.raw" "${marks[@]}" | sed 's/^/  /'
