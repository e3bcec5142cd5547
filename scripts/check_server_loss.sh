#!/usr/bin/env bash
# Checks what `varnel-tone play` does when the sound server goes away during playback (about
# 75 s): a server frozen with SIGSTOP, then one killed outright. Each time the continuous tone
# must end through the player's stall rule (exit 0, about 28 s after the loss, the last position
# printed being the source's whole length), and a timed tone must play again once a server is
# back, without anything restarted but the server. Usage: scripts/check_server_loss.sh [BUILD_DIR]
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

lose_server() {  # how: freeze | kill
  "$tool" play "$work/endless.tdf" >"$work/play.out" 2>&1 &
  local player=$! t0 t1 rc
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
  echo "$1: play ended with exit $rc after $(python3 -c "print(f'{$t1 - $t0:.1f}')") s, last position $(tail -n 1 "$work/play.out")"
  [ "$rc" -eq 0 ] || failures=$((failures + 1))
  [ "$(tail -n 1 "$work/play.out")" = "60.0000" ] || failures=$((failures + 1))
}

play_again() {
  timeout 20 "$tool" play "$work/timed.tdf" >"$work/again.out" 2>&1
  local rc=$?
  echo "  play afterwards: exit $rc, last position $(tail -n 1 "$work/again.out")"
  [ "$rc" -eq 0 ] || failures=$((failures + 1))
}

lose_server freeze
pulse_thaw
play_again
lose_server kill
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
