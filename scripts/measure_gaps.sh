#!/usr/bin/env bash
# Plays a continuous 1000 Hz tone with `varnel-tone play` for SECONDS (default 600) while two busy
# loops keep both cores loaded, records what a private sound server plays at the real pace, and
# counts the gaps in the recording (runs of near-silence inside the sound).
# Usage: scripts/measure_gaps.sh [BUILD_DIR] [SECONDS]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-600}
tool="$build/cli/varnel-tone"
# shellcheck source=../tests/e2e/pulse_daemon.sh
source "$root/tests/e2e/pulse_daemon.sh"
pulse_start || exit 1
work="$PULSE_DIR/work"
mkdir -p "$work"
mkfifo "$work/sink.fifo"
cat "$work/sink.fifo" >"$work/capture.raw" &
reader=$!
busy=()
cleanup() {
  kill "${busy[@]}" "$reader" 2>/dev/null
  pulse_stop
}
trap cleanup EXIT
pulse_pipe_sink "$work/sink.fifo" || exit 1
"$tool" menu "$work/tone.tdf" "Constant (Continuous)" >/dev/null
"$tool" set "$work/tone.tdf" 256 1000Hz >/dev/null

for _ in 1 2; do
  (while :; do :; done) &
  busy+=($!)
done
"$tool" play "$work/tone.tdf" >/dev/null &
player=$!
sleep "$seconds"
kill -INT "$player"
wait "$player"
echo "play exit code: $?"
kill "${busy[@]}" 2>/dev/null
busy=()
sleep 0.5
echo "load while playing: two busy loops on $(nproc) cores, for $seconds s"
python3 "$root/tests/e2e/analyze_capture.py" "$work/capture.raw"
