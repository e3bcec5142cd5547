#!/usr/bin/env bash
# End to end: the window plays again after its sound server was killed and started again, without
# a restart of the program. Under Xvfb with a private sound server (argument 2: pulse, the default,
# or pipewire): Play (Space) is heard; the server is killed; once it is back, Play is heard again.
# Argument 1: the build folder.
set -uo pipefail
build=$(cd "${1:?usage: window_recovery_test.sh BUILD_DIR [pulse|pipewire]}" && pwd)
stack=${2:-pulse}
here=$(cd "$(dirname "$0")" && pwd)
app="$build/app/varnel-tone-generator"
[ -x "$app" ] || { echo "skipped: no window program in this build"; exit 0; }
# shellcheck source=server_stack.sh
source "$here/server_stack.sh"
# shellcheck source=x_server.sh
source "$here/x_server.sh"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
stack_start "$stack" || exit 1
work="$STACK_DIR/window"
mkdir -p "$work"
app_pid=
recorder=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
  xvfb_stop
  stack_stop
}
trap cleanup EXIT
xvfb_start
export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config"

# Records the default sink's monitor into $work/$1.raw (again after a restart).
record() {
  [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
  parec -d @DEFAULT_MONITOR@ --raw --format=s16le --rate=44100 --channels=2 >"$work/$1.raw" 2>/dev/null &
  recorder=$!
  sleep 0.5
}
# heard NAME: within 6 s, the last half second of the recording NAME sounds.
heard() {
  local _
  for _ in $(seq 1 12); do
    sleep 0.5
    tail -c 88200 "$work/$1.raw" >"$work/last.raw"
    python3 "$here/analyze_capture.py" "$work/last.raw" >"$work/last.txt" 2>/dev/null
    grep -qx 'sounding=1' "$work/last.txt" && return 0
  done
  return 1
}

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
wid=$(timeout 15 xdotool search --sync --onlyvisible --name '^Varnel Tone Generator$' | head -n 1) ||
  fail "the window did not appear"
sleep 0.5
xdotool mousemove --window "$wid" 60 120 click 1  # the keyboard's focus (no window manager)
record before
xdotool key space
heard before || fail "Play was not heard"
stack_kill
sleep 1.5
kill -0 "$app_pid" 2>/dev/null || fail "the window ended with the server"
stack_restart || fail "the server did not start again"
record after
xdotool key space
heard after || fail "Play was not heard after the server came back"
grep -q . "$work/app.log" && { echo "the window said:"; head -c 500 "$work/app.log"; }

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "window recovery on $stack: all checks passed"
