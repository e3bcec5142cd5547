#!/usr/bin/env bash
# End to end, as a person would use the window: varnel-tone-generator under a private X server
# (Xvfb with the real xcb platform plugin) and a private sound server whose output is recorded.
# Clicks and keys go through xdotool; where to click is read from screenshots. Checks: Play gives
# 1000 Hz; a new frequency typed into the first row changes the tone while it plays; "Square"
# from the Tone menu gives a square wave's odd harmonics; Space stops and plays again; Ctrl+A and
# Ctrl+Up step every row a semitone while it plays (and Ctrl+Down back); a second start ends at
# once and writes nothing; SIGTERM ends the program and leaves what was set in Current.tdf; the
# next start, at QT_SCALE_FACTOR=2, opens where the window was left.
# Argument 1: the build folder. Leaves window.png and window@2x.png (screenshots of the window at
# scale factors 1 and 2) and window-view.png (with the oscilloscope and the spectrum) there.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
app="$build/app/varnel-tone-generator"
grab="$build/app/vt-picture-tool"
probe="python3 $here/window_probe.py"

fail() { window_session_fail "$@"; }

# shellcheck source=tests/e2e/window_session.sh
source "$here/window_session.sh"
export XVFB_SCREEN=2048x1536x24  # room for the window at twice the size
window_session_start window || fail "no sound server or no X server"
stack_record "$work/capture.raw" || fail "no recording sink"
export XDG_CONFIG_HOME="$work/config"  # empty: the program starts from the defaults
settings="$XDG_CONFIG_HOME/varnel-tone-generator/Current.tdf"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
wid=$(timeout 15 xdotool search --sync --onlyvisible --name '^Varnel Tone Generator$' | head -n 1) ||
  fail "the window did not appear"
sleep 0.5
window_shot() { "$grab" grab "$wid" "$work/shot.ppm" || fail "no screenshot"; }
recorded() { stat -c %s "$work/capture.raw"; }
click_at() { xdotool mousemove --window "$wid" "$1" "$2" click "${3:-1}"; }
# hear KIND FREQ: the last half second played is that sound; asked again for a few seconds, since
# a busy machine may take longer to restart the sound.
hear() {
  local i
  for i in $(seq 1 8); do
    sleep 0.5
    if $probe "$1" "$work/capture.raw" "$(recorded)" "${2:-}" >"$work/probe.txt"; then
      cat "$work/probe.txt"
      return 0
    fi
  done
  cat "$work/probe.txt"
  return 1
}

echo "Play from the toolbar"
window_shot
read -r x y < <($probe play "$work/shot.ppm")
click_at "$x" "$y"
sleep 0.5
hear tone 1000 || fail "no 1000 Hz after Play"

echo "A new frequency typed into the first row while it plays"
read -r x y < <($probe first-row "$work/shot.ppm")
xdotool mousemove --window "$wid" "$x" "$y" click --repeat 2 --delay 80 1
xdotool search --sync --onlyvisible --name '^Sine 1 Frequency$' >/dev/null
xdotool type --delay 20 440
xdotool key Return
sleep 0.5
hear tone 440 || fail "the tone did not change to 440 Hz"

echo "Square from the Tone menu"
window_shot
read -r x y < <($probe menu "$work/shot.ppm" 1)
before=$(xdotool search --onlyvisible --name '' | sort)
click_at "$x" "$y"
popup=
for _ in $(seq 1 40); do
  popup=$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --name '' | sort) | head -n 1)
  [ -n "$popup" ] && break
  sleep 0.05
done
[ -n "$popup" ] || fail "the Tone menu did not open"
sleep 0.3
"$grab" grab "$popup" "$work/menu.ppm" || fail "no picture of the menu"
# Items of the Tone menu in order: Increase, Decrease, Edit, Number of Tones, four timing modes,
# Mono, Stereo, Variable Amplitude, then the waveforms: Sine is item 11, Square item 12.
read -r x y < <($probe item "$work/menu.ppm" 12)
eval "$(xdotool getwindowgeometry --shell "$popup")"
xdotool mousemove $((X + x)) $((Y + y)) click 1
sleep 0.5
hear square 440 || fail "no square wave after Square"

echo "Space stops, Space plays"
xdotool mousemove --window "$wid" 40 300
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key space
sleep 1
hear quiet || fail "still sounding after Space"
xdotool key space
hear square 440 || fail "Space did not play again"

echo "Ctrl+A and Ctrl+Up step every row while it plays"
xdotool key ctrl+a ctrl+Up
hear square 466.16 || fail "Ctrl+Up did not raise the tone a semitone"
sleep 0.5  # a status line with a later time in the screenshot
window_shot
"$grab" grab "$wid" "$build/window.png" || fail "no screenshot of the window"
xdotool key ctrl+Down
hear square 440 || fail "Ctrl+Down did not lower the tone back"

echo "View > Oscilloscope and View > Spectrum from the keyboard while it plays"
xdotool key alt+v o
sleep 0.3
xdotool key alt+v s
sleep 1
window_shot
$probe views "$work/shot.ppm" || fail "the views do not show the sound"
"$grab" grab "$wid" "$build/window-view.png" || fail "no screenshot of the window with the views"
xdotool key alt+v o
sleep 0.3
xdotool key alt+v s
hear square 440 || fail "the sound stopped while the views were shown"

echo "A second start while it runs"
[ ! -e "$settings" ] || fail "settings written before the end"
start=$(date +%s%N)
timeout 10 "$app" >"$work/second.log" 2>&1 || fail "the second start ended with $?"
echo "ok: the second start ended after $((($(date +%s%N) - start) / 1000000)) ms"
[ ! -e "$settings" ] || fail "the second start wrote the settings"
kill -0 "$app_pid" || fail "the first instance is gone"

echo "SIGTERM"
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "the program ended with $status after SIGTERM"
[ "$(stat -c %s "$settings")" -eq 536 ] || fail "Current.tdf is not 536 bytes"
python3 - "$settings" <<'PY' || fail "Current.tdf does not hold what was set"
import struct, sys
data = open(sys.argv[1], "rb").read()
flags, waveform, count = struct.unpack_from("<HBB", data, 0)
freq = struct.unpack_from("<d", data, 8)[0]
print("ok: saved flags %d, waveform %d, tones %d, first frequency %.2f Hz" % (flags, waveform, count, freq))
sys.exit(0 if (flags, waveform, count) == (0, 1, 1) and abs(freq - 440.0) < 0.005 else 1)
PY

echo "The next start at twice the scale, where the window was left"
QT_SCALE_FACTOR=2 "$app" >"$work/app.log" 2>&1 &
app_pid=$!
wid=$(timeout 15 xdotool search --sync --onlyvisible --name '^Varnel Tone Generator$' | head -n 1) ||
  fail "the window did not appear at scale 2"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$wid")"
echo "ok: the window at scale 2 is ${WIDTH}x${HEIGHT} pixels"
[ "$WIDTH" -ge 900 ] || fail "the window did not keep its size at scale 2"
"$grab" grab "$wid" "$build/window@2x.png" || fail "no screenshot at scale 2"
kill -TERM "$app_pid"
wait "$app_pid" || fail "the program ended with $? after SIGTERM at scale 2"
app_pid=
echo "window_test: all checks passed"
