#!/usr/bin/env bash
# Plays a continuous 1000 Hz tone for SECONDS (default 600) while two busy loops keep both cores
# loaded, records what a private sound server plays at the real pace, and counts the gaps in the
# recording (runs of near-silence inside the sound). WHAT says who plays: `play` (the default)
# is `varnel-tone play`; `window` is the window program under a private Xvfb with openbox, Play
# pressed with Space, its status line following the sound as on a desktop. LOAD says what keeps
# the cores busy: `busy` (the default) two busy loops; `mixed` also a compiler and a disk writer
# in a loop, each started anew every moment, as a build beside the program does.
# Usage: scripts/measure_gaps.sh [BUILD_DIR] [SECONDS] [play|window] [busy|mixed]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-600}
what=${3:-play}
load=${4:-busy}
tool="$build/cli/varnel-tone"
# shellcheck source=../tests/e2e/pulse_daemon.sh
source "$root/tests/e2e/pulse_daemon.sh"
# shellcheck source=../tests/e2e/x_server.sh
source "$root/tests/e2e/x_server.sh"
pulse_start || exit 1
work="$PULSE_DIR/work"
mkdir -p "$work"
mkfifo "$work/sink.fifo"
cat "$work/sink.fifo" >"$work/capture.raw" &
reader=$!
busy=()
player=
cleanup() {
  [ -n "$player" ] && kill "$player" 2>/dev/null && wait "$player" 2>/dev/null
  kill "${busy[@]}" "$reader" 2>/dev/null
  xvfb_stop
  pulse_stop
}
trap cleanup EXIT
pulse_pipe_sink "$work/sink.fifo" || exit 1
export XDG_CONFIG_HOME="$work/config"
tone="$XDG_CONFIG_HOME/varnel-tone-generator/Current.tdf"
mkdir -p "$(dirname "$tone")"
"$tool" menu "$tone" "Constant (Continuous)" >/dev/null
"$tool" set "$tone" 256 1000Hz >/dev/null

for _ in 1 2; do
  (while :; do :; done) &
  busy+=($!)
done
if [ "$load" = mixed ]; then
  (while :; do g++ -std=c++20 -O2 -I"$root" -c "$root/model/tone_definition.cpp" -o "$work/load.o" 2>/dev/null; done) &
  busy+=($!)
  (while :; do dd if=/dev/zero of="$work/load.bin" bs=1M count=64 conv=fsync status=none; done) &
  busy+=($!)
fi
case "$what" in
  play)
    "$tool" play "$tone" >/dev/null &
    player=$!
    ;;
  window)
    XVFB_WM=openbox xvfb_start || exit 1
    QT_QPA_PLATFORM=xcb "$build/app/varnel-tone-generator" >"$work/app.log" 2>&1 &
    player=$!
    wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Varnel Tone Generator$' | head -n 1) || {
      echo "the window did not appear" >&2
      exit 1
    }
    sleep 1
    xdotool windowactivate --sync "$wid" 2>/dev/null || true
    xdotool key space
    ;;
  *) echo "usage: $0 [BUILD_DIR] [SECONDS] [play|window] [busy|mixed]" >&2; exit 2 ;;
esac
sleep "$seconds"
kill -INT "$player"
wait "$player"
echo "$what exit code: $?"
player=
kill "${busy[@]}" 2>/dev/null
busy=()
sleep 0.5
[ -s "$work/app.log" ] && sed 's/^/app: /' "$work/app.log"
echo "load while playing: two busy loops$([ "$load" = mixed ] && echo ", a compiler and a disk writer") on $(nproc) cores, for $seconds s" \
  "(load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
python3 "$root/tests/e2e/analyze_capture.py" "$work/capture.raw"
