#!/usr/bin/env bash
# Measures the first sound after Play in the window: the window program under a private X server
# (Xvfb) and a private sound server whose output is recorded; Space pressed STARTS times to play
# and as often to stop, 0.8 s apart, the moment of each press placed on the recording's timeline.
# Prints the delay from each Play to the first frame heard (median and longest, in ms).
# Usage: scripts/measure_window_first_sound.sh [BUILD-FOLDER] [STARTS] [pulse|pipewire]
#        (default: build, 10 starts, pulse)
# Needs the test packages (scripts/deps.sh test) and a Release build with VT_GUI on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
starts=${2:-10}
stack=${3:-pulse}
probe="python3 $root/tests/e2e/window_probe.py"

# shellcheck source=tests/e2e/window_session.sh
source "$root/tests/e2e/window_session.sh"
window_session_start first-sound "$stack"
stack_record "$work/capture.raw"
export XDG_CONFIG_HOME="$work/config"

window_session_launch "$build"
read -r row_x row_y < <($probe first-row "$work/shot.ppm")
xdotool mousemove --window "$wid" "$row_x" "$row_y" click 1  # the keyboard goes to the window
sleep 0.5
read -r -a marks < <(python3 "$root/tests/e2e/timed_clicks.py" --key space "$work/capture.raw" $((2 * starts)) 0.8)
sleep 0.5
kill -TERM "$app_pid"
wait "$app_pid" || true
app_pid=
sleep 0.3
echo "first sound after Play in the window on $stack: Space pressed $starts times to play, 0.8 s apart"
python3 "$root/tests/e2e/analyze_changes.py" --starts ${VT_EACH:+--each} "$work/capture.raw" "${marks[@]}" | sed 's/^/  /'
