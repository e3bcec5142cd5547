#!/usr/bin/env bash
# Measures the sound output on a private sound server (argument 2: pulse or pipewire) whose
# default sink is recorded at the real pace:
#   - first sound after `varnel-tone play` starts, beside paplay playing the same tone rendered to
#     a WAV file, alternately in the same run (median of RUNS each): from the process's start to
#     the first sounding frame of the recording (the recording's own delay is in both alike);
#   - CPU of `varnel-tone play` with one sine, as a share of one core over 10 s (the run time the
#     scheduler counts for each of its threads, in ns: clock ticks are too coarse for it).
# The window program's end after Ctrl+Q is measured by scripts/measure_exit.sh.
# Usage: scripts/measure_audio.sh [BUILD-FOLDER] [pulse|pipewire] [RUNS]   (default: build pulse 10)
# Needs the test packages (scripts/deps.sh test) and a Release build.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
stack=${2:-pulse}
runs=${3:-10}
tool="$build/cli/varnel-tone"
# shellcheck source=tests/e2e/server_stack.sh
source "$root/tests/e2e/server_stack.sh"

stack_start "$stack" || exit 1
work="$STACK_DIR/measure"
mkdir -p "$work"
trap stack_stop EXIT
capture="$work/capture.raw"
stack_record "$capture"
sleep 0.5
recorded() {
  local n
  n=$(stat -c %s "$capture")
  echo $((n - n % 4))
}
"$tool" menu "$work/tone.tdf" "Constant (Specified Duration)" >/dev/null
"$tool" set "$work/tone.tdf" 256 1000Hz >/dev/null
"$tool" set "$work/tone.tdf" 1536 500ms >/dev/null
"$tool" render "$work/tone.tdf" "$work/tone.wav" >/dev/null

# The delay from byte offset $1 of the recording to its first sounding frame, in ms.
first_sound_ms() {
  tail -c +"$(($1 + 1))" "$capture" >"$work/segment.raw"
  python3 "$root/tests/e2e/analyze_capture.py" "$work/segment.raw" |
    awk -F= '$1 == "first_frame" { printf "%.1f\n", $2 / 44.1 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%s", v[int((NR + 1) / 2)] }'; }

ours=()
theirs=()
for _ in $(seq 1 "$runs"); do
  mark=$(recorded)
  "$tool" play "$work/tone.tdf" >/dev/null
  sleep 0.3
  ours+=("$(first_sound_ms "$mark")")
  mark=$(recorded)
  paplay "$work/tone.wav"
  sleep 0.3
  theirs+=("$(first_sound_ms "$mark")")
done
echo "first sound after the start on $stack ($runs runs each): varnel-tone play median $(printf '%s\n' "${ours[@]}" | median) ms, paplay median $(printf '%s\n' "${theirs[@]}" | median) ms"

"$tool" menu "$work/sine.tdf" "Constant (Continuous)" >/dev/null
"$tool" play "$work/sine.tdf" >/dev/null &
player=$!
sleep 1
run_us() { cat "/proc/$player/task/"*/schedstat | awk '{ s += $1 } END { printf "%d", s / 1000 }'; }
t0=$(run_us)
sleep 10
t1=$(run_us)
kill -INT "$player"
wait "$player"
echo "CPU of play with one sine on $stack: $(awk -v d=$((t1 - t0)) 'BEGIN { printf "%.2f", d / 1e6 / 10 * 100 }') % of a core"

