#!/usr/bin/env bash
# End to end: second starts that reach the running window while it shows a dialog or a box, under
# Xvfb with a private sound server.
# - The value dialog stays open while a second start hands the window a settings file: the start
#   gives up after 5 s (exit 1), and the file is not opened when the dialog is cancelled after.
# - The value dialog is open with a value typed in it when a second start hands the window a
#   settings file: the file is not opened under the dialog (the title stays), and once OK is
#   pressed it is (the second start ends with 0), so the typed value went to the settings it was
#   typed for, not into the file's.
# - Five times over: a start with a FIFO makes the window show "Cannot open ..." and gives up
#   waiting (exit 1); a plain start while that box is open brings the window to the front (exit 0);
#   OK on the box leaves the window running.
# - Three steps made with Ctrl+Up before the rounds are in Current.tdf after SIGTERM.
# Argument 1: the build folder.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
app="$build/app/varnel-tone-generator"
tool="$build/cli/varnel-tone"
probe="python3 $here/window_probe.py"
title='Varnel Tone Generator'

fail() { window_session_fail "$@"; }

# shellcheck source=tests/e2e/window_session.sh
source "$here/window_session.sh"
window_session_start link || fail "no sound server or no X server"
export XDG_CONFIG_HOME="$work/config"
settings="$XDG_CONFIG_HOME/varnel-tone-generator/Current.tdf"
doc="$work/doc.tdf"
"$tool" menu "$doc" Square >/dev/null
fifo="$work/fifo.tdf"
mkfifo "$fifo"

window_session_launch "$build"
[ -n "$wid" ] || fail "the window did not appear"
name_is() { [ "$(xdotool getwindowname "$wid")" = "$1" ]; }
# The window other than the main one that is called $1, once it shows (within 10 s).
other_window() {
  local w _
  for _ in $(seq 1 100); do
    for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
      [ "$w" != "$wid" ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
press_in() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key "$2"
}

read -r x y < <($probe first-row "$work/shot.ppm")
open_dialog() {
  xdotool mousemove --window "$wid" "$x" "$y" click --repeat 2 --delay 80 1
  dialog=$(other_window 'Sine 1 Frequency') || fail "the value dialog did not open"
}

echo "A file handed over while the value dialog stays open"
open_dialog
status=0
timeout 20 "$app" "$doc" >"$work/second.log" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "the start that waited for the dialog ended with $status: $(cat "$work/second.log")"
press_in "$dialog" Escape
sleep 1
name_is "$title" || fail "the file was opened after its start gave up"
echo "ok: the start gave up waiting, the file was not opened"

echo "A file handed over while the value dialog is open"
open_dialog
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key ctrl+a
xdotool type --delay 20 1234
"$app" "$doc" >"$work/second.log" 2>&1 &
second=$!
sleep 1.5
name_is "$title" || fail "the file was opened under the dialog (title: $(xdotool getwindowname "$wid"))"
kill -0 "$second" 2>/dev/null || fail "the second start did not wait for the dialog"
press_in "$dialog" Return
status=0
wait "$second" || status=$?
[ "$status" -eq 0 ] || fail "the second start ended with $status: $(cat "$work/second.log")"
name_is "doc.tdf - $title" || fail "the file was not opened after the dialog closed"
echo "ok: opened once the dialog was closed"

echo "Three steps up"
xdotool mousemove --window "$wid" 40 300
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key ctrl+a ctrl+Up ctrl+Up ctrl+Up
sleep 0.3

for round in 1 2 3 4 5; do
  echo "Round $round: a start with a FIFO, a plain start while the box is open, OK"
  start=$(date +%s%N)
  status=0
  timeout 20 "$app" "$fifo" >"$work/fifo.log" 2>&1 &
  fifo_start=$!
  box=$(other_window "$title") || fail "no box about the FIFO"
  wait "$fifo_start" || status=$?
  [ "$status" -eq 1 ] || fail "the start with the FIFO ended with $status: $(cat "$work/fifo.log")"
  echo "ok: the start with the FIFO gave up after $((($(date +%s%N) - start) / 1000000)) ms"
  timeout 10 "$app" >"$work/plain.log" 2>&1 || fail "the plain start ended with $?: $(cat "$work/plain.log")"
  xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | grep -qx "$box" || fail "the box went away"
  press_in "$box" Return
  sleep 1
  kill -0 "$app_pid" 2>/dev/null || { wait "$app_pid" || status=$?; app_pid=; fail "the window died after OK (status $status)"; }
  xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | grep -qx "$box" && fail "the box did not close"
done

echo "SIGTERM"
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "the program ended with $status after SIGTERM"
window_session_saved "$settings" 1 1189.21 || fail "Current.tdf does not hold the file's settings with the three steps"
echo "window_link_test: all checks passed"
