#!/usr/bin/env bash
# Measures the window program under a private X server (Xvfb) and a private sound server:
#   - start to window shown: from starting varnel-tone-generator to its window being mapped, as
#     xdotool sees it (polled every few ms; an empty settings folder each time);
#   - resident memory while playing: VmRSS of the program 3 s after its Play button was clicked;
#   - restart after a change while playing: vt-window-bench, command to the first new block.
# Usage: scripts/measure_window.sh [BUILD-FOLDER] [STARTS]   (default: build, 10 starts)
# Needs the test packages (scripts/deps.sh test) and a Release build with VT_GUI on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
starts=${2:-10}
app="$build/app/varnel-tone-generator"
probe="python3 $root/tests/e2e/window_probe.py"

# shellcheck source=tests/e2e/window_session.sh
source "$root/tests/e2e/window_session.sh"
window_session_start measure

echo "start to window shown ($starts starts):"
times=()
for i in $(seq 1 "$starts"); do
  export XDG_CONFIG_HOME="$work/config-$i"
  t0=$(date +%s%N)
  "$app" >"$work/start-$i.log" 2>&1 &
  app_pid=$!
  until xdotool search --onlyvisible --name '^Varnel Tone Generator$' >/dev/null 2>&1; do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      echo "the program ended before its window was shown:" >&2
      cat "$work/start-$i.log" >&2
      exit 1
    fi
    sleep 0.002
  done
  times+=($((($(date +%s%N) - t0) / 1000000)))
  kill -TERM "$app_pid"
  wait "$app_pid" || true
  app_pid=
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END {
  printf "  median %d ms, min %d ms, max %d ms\n", v[int((NR + 1) / 2)], v[1], v[NR] }'

echo "resident memory while playing:"
export XDG_CONFIG_HOME="$work/config-play"
"$app" >/dev/null 2>&1 &
app_pid=$!
wid=$(timeout 15 xdotool search --sync --onlyvisible --name '^Varnel Tone Generator$' | head -n 1)
sleep 0.5
"$build/app/vt-picture-tool" grab "$wid" "$work/shot.ppm"
read -r x y < <($probe play "$work/shot.ppm")
xdotool mousemove --window "$wid" "$x" "$y" click 1
sleep 3
grep -E '^(VmRSS|VmHWM)' "/proc/$app_pid/status" | sed 's/^/  /'
kill -TERM "$app_pid"
wait "$app_pid" || true
app_pid=

echo "restart after a change while playing:"
export XDG_CONFIG_HOME="$work/config-bench"
"$build/app/vt-window-bench" 20 | sed 's/^/  /'
