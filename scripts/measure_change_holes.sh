#!/usr/bin/env bash
# Measures what is heard at a change while the window plays: the window program under a private X
# server (Xvfb) and a private sound server whose output is recorded; Play, the first row selected,
# then CHANGES clicks on Increase 0.6 s apart. Prints the holes in the recording (number, median
# and longest in ms) and the delay from each click to the first sample of the new sound. STACK is
# the sound server: pulse (recorded through a pipe sink) or pipewire (through the sink's monitor).
# Usage: scripts/measure_change_holes.sh [BUILD-FOLDER] [CHANGES] [pulse|pipewire]
#        (default: build, 20 changes, pulse)
# Needs the test packages (scripts/deps.sh test) and a Release build with VT_GUI on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
changes=${2:-20}
stack=${3:-pulse}
probe="python3 $root/tests/e2e/window_probe.py"

# shellcheck source=tests/e2e/window_session.sh
source "$root/tests/e2e/window_session.sh"
window_session_start holes "$stack"
stack_record "$work/capture.raw"
export XDG_CONFIG_HOME="$work/config"

window_session_launch "$build"
read -r play_x play_y < <($probe button "$work/shot.ppm" 0)
read -r inc_x inc_y < <($probe button "$work/shot.ppm" 2)
read -r row_x row_y < <($probe first-row "$work/shot.ppm")
xdotool mousemove --window "$wid" "$row_x" "$row_y" click 1
xdotool mousemove --window "$wid" "$play_x" "$play_y" click 1
sleep 1.5
xdotool mousemove --window "$wid" "$inc_x" "$inc_y"
read -r -a marks < <(python3 "$root/tests/e2e/timed_clicks.py" "$work/capture.raw" "$changes" 0.6)
sleep 0.5
kill -TERM "$app_pid"
wait "$app_pid" || true
app_pid=
sleep 0.3
[ -n "${VT_KEEP_CAPTURE:-}" ] && cp "$work/capture.raw" "$VT_KEEP_CAPTURE" && echo "${marks[*]}" >"$VT_KEEP_CAPTURE.marks"
echo "hole at a change: $changes clicks on Increase 0.6 s apart while playing, first row selected"
python3 "$root/tests/e2e/analyze_changes.py" "$work/capture.raw" "${marks[@]}" | sed 's/^/  /'
