#!/usr/bin/env bash
# Checks what `varnel-tone play` does when the sound server goes away during playback (about
# 45 s): a server frozen with SIGSTOP must end the continuous tone through the player's stall rule
# (about 28 s after the freeze, "the audio output stopped responding", exit 1, the last position
# printed being one heard, not the source's whole length); a server killed outright must end it
# from the device's error within 2 s ("the audio output was lost", exit 1). A timed tone must play
# again once a server is back, without anything restarted but the server. Also timed, with the
# server frozen: SIGINT to a playing `play`, and a `play` started then (both within 1.2 s).
# Usage: scripts/check_server_loss.sh [BUILD_DIR]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool="$build/cli/varnel-tone"
# shellcheck source=../tests/e2e/pulse_daemon.sh
source "$root/tests/e2e/pulse_daemon.sh"
pulse_start || exit 1
work="$PULSE_DIR/work"
mkdir -p "$work"
"$tool" menu "$work/endless.tdf" "Constant (Continuous)" >/dev/null
"$tool" menu "$work/timed.tdf" "Constant (Specified Duration)" >/dev/null
failures=0

lose_server() {  # how: freeze | kill; expected message; longest wait in s
  "$tool" play "$work/endless.tdf" >"$work/play.out" 2>"$work/play.err" &
  local player=$! t0 t1 rc secs
  sleep 2
  t0=$(date +%s.%N)
  if [ "$1" = freeze ]; then
    pulse_freeze
  else
    kill -KILL "$PULSE_PID"
    wait "$PULSE_PID" 2>/dev/null
  fi
  wait "$player"
  rc=$?
  t1=$(date +%s.%N)
  secs=$(python3 -c "print(f'{$t1 - $t0:.2f}')")
  echo "$1: play ended with exit $rc after $secs s, last position $(tail -n 1 "$work/play.out"), saying: $(grep -v Expression "$work/play.err")"
  [ "$rc" -eq 1 ] || failures=$((failures + 1))
  grep -q "$2" "$work/play.err" || failures=$((failures + 1))
  [ "$(tail -n 1 "$work/play.out")" != "60.0000" ] || failures=$((failures + 1))
  python3 -c "import sys; sys.exit(0 if $secs <= $3 else 1)" || failures=$((failures + 1))
}

frozen_timings() {
  "$tool" play "$work/endless.tdf" >/dev/null 2>&1 &
  local player=$! t0 rc
  sleep 2
  pulse_freeze
  sleep 0.5
  t0=$(date +%s%N)
  kill -INT "$player"
  wait "$player"
  rc=$?
  echo "frozen server: SIGINT to play answered after $((($(date +%s%N) - t0) / 1000000)) ms (exit $rc)"
  t0=$(date +%s%N)
  "$tool" play "$work/endless.tdf" >/dev/null 2>"$work/frozen-start.err"
  rc=$?
  echo "frozen server: play started then answered after $((($(date +%s%N) - t0) / 1000000)) ms (exit $rc): $(cat "$work/frozen-start.err")"
  pulse_thaw
}

play_again() {
  timeout 20 "$tool" play "$work/timed.tdf" >"$work/again.out" 2>&1
  local rc=$?
  echo "  play afterwards: exit $rc, last position $(tail -n 1 "$work/again.out")"
  [ "$rc" -eq 0 ] || failures=$((failures + 1))
}

frozen_timings
sleep 1
lose_server freeze "the audio output stopped responding" 35
pulse_thaw
play_again
lose_server kill "the audio output was lost" 2
# A new server on the same socket.
rm -rf "$XDG_RUNTIME_DIR/pulse"
pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disallow-exit \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse/native" \
  -L "module-null-sink sink_name=idle" >/dev/null 2>&1 &
PULSE_PID=$!
for _ in $(seq 1 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
play_again
[ "$failures" -eq 0 ] && echo "server loss: all checks passed" || echo "server loss: $failures check(s) failed"
[ "$failures" -eq 0 ]
