#!/usr/bin/env bash
# End to end: a window started while no sound server runs plays through the server once it is
# there, with the program's own identity, not through PortAudio and ALSA's plugin for that server.
# Under Xvfb with a private sound server (argument 2: pulse, the default, or pipewire): the server
# is stopped, the window starts (and lists its devices), the server starts; Play (Space) gives a
# stream named "Varnel Tone Generator" with the program's icon, which says what plays ("Sine
# 1000 Hz") and, after a step of the frequency while it plays, the new sound.
# Argument 1: the build folder.
set -uo pipefail
build=$(cd "${1:?usage: window_late_server_test.sh BUILD_DIR [pulse|pipewire]}" && pwd)
stack=${2:-pulse}
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$build/app/varnel-tone-generator" ] || { echo "skipped: no window program in this build"; exit 0; }
# shellcheck source=window_session.sh
source "$here/window_session.sh"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
window_session_start late "$stack" || { echo "FAIL: no sound server or no X server" >&2; exit 1; }
export XDG_CONFIG_HOME="$work/config"
stack_kill
window_session_launch "$build"
[ -n "$wid" ] || fail "the window did not appear"
stack_restart || fail "the server did not start again"
xdotool mousemove --window "$wid" 60 120 click 1  # the keyboard's focus (no window manager)
xdotool key space
for _ in $(seq 1 30); do
  pactl list sink-inputs 2>/dev/null | grep -q 'application.name' && break
  sleep 0.2
done
sleep 0.5
pactl list sink-inputs >"$work/inputs.txt" 2>&1
grep -qF 'application.name = "Varnel Tone Generator"' "$work/inputs.txt" &&
  grep -qF 'application.icon_name = "varnel-tone-generator"' "$work/inputs.txt" ||
  fail "the sound does not reach the server as the program's own stream: $(grep -E 'application.name|media.name' "$work/inputs.txt" | head -3)"
grep -qF 'media.name = "Sine 1000 Hz"' "$work/inputs.txt" || fail "the stream does not say what plays"
# A change while it plays: the stream, taken up again, is named after the new sound.
xdotool key ctrl+a ctrl+Up
sleep 1
pactl list sink-inputs >"$work/inputs.txt" 2>&1
grep -qF 'media.name = "Sine 1059.46 Hz"' "$work/inputs.txt" ||
  fail "the stream's name did not follow the change: $(grep -E 'media.name' "$work/inputs.txt" | head -3)"
grep -q . "$work/app.log" && { echo "the window said:"; head -c 500 "$work/app.log"; }

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "window started before its sound server on $stack: all checks passed"
