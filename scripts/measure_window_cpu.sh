#!/usr/bin/env bash
# Measures the window program's processor time while it plays one 1000 Hz sine (the defaults),
# under a private X server (Xvfb) and a private sound server: once with the views of the sound
# hidden and once with the spectrum shown; and, for comparison, `varnel-tone play` of the same
# sound, which has the same player and output but no window. Each figure is the time the
# program's threads ran (/proc/PID/task/*/schedstat) over SECONDS of playing, after 3 s to settle,
# as a share of one core; beside it its main thread's, the user-interface thread (the window's own
# work: the status line, the meter, the event loop).
# Usage: scripts/measure_window_cpu.sh [BUILD-FOLDER] [SECONDS]   (default: build, 30 s)
# Needs the test packages (scripts/deps.sh test) and a Release build with VT_GUI on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-30}
app="$build/app/varnel-tone-generator"
probe="python3 $root/tests/e2e/window_probe.py"

# shellcheck source=tests/e2e/window_session.sh
source "$root/tests/e2e/window_session.sh"
window_session_start measure

# Processor time the process's threads have run, ns (the scheduler's count: finer than ticks),
# and that of its main thread (the user-interface thread) alone.
run_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ n += $1 } END { print n }'; }
main_ns() { awk '{ print $1 }' "/proc/$1/task/$1/schedstat"; }

# report NAME PID: the process's share of one core over SECONDS from now, and its main thread's.
report() {
  local t0 t1 n0 n1 m0 m1
  n0=$(run_ns "$2")
  m0=$(main_ns "$2")
  t0=$(date +%s%N)
  sleep "$seconds"
  n1=$(run_ns "$2")
  m1=$(main_ns "$2")
  t1=$(date +%s%N)
  awk -v n="$((n1 - n0))" -v m="$((m1 - m0))" -v ns="$((t1 - t0))" -v what="$1" \
    'BEGIN { printf "  %s: %.2f %% of one core (main thread %.2f %%)\n", what, 100 * n / ns, 100 * m / ns }'
}

# measure NAME [VIEW-SETTINGS]: plays with the window's settings file holding VIEW-SETTINGS.
measure() {
  export XDG_CONFIG_HOME="$work/config-$1"
  mkdir -p "$XDG_CONFIG_HOME/varnel-tone-generator"
  chmod 700 "$XDG_CONFIG_HOME/varnel-tone-generator"
  printf '%s\n' "${2:-}" >"$XDG_CONFIG_HOME/varnel-tone-generator/varnel-tone-generator.conf"
  "$app" >"$work/$1.log" 2>&1 &
  app_pid=$!
  local wid x y
  wid=$(timeout 15 xdotool search --sync --onlyvisible --name '^Varnel Tone Generator$' | head -n 1)
  sleep 1
  "$build/app/vt-picture-tool" grab "$wid" "$work/shot.ppm"
  read -r x y < <($probe play "$work/shot.ppm")
  xdotool mousemove --window "$wid" "$x" "$y" click 1
  xdotool mousemove --window "$wid" 1 1  # no tooltip over the button
  sleep 3
  report "$1" "$app_pid"
  kill -TERM "$app_pid"
  wait "$app_pid" || true
  app_pid=
}

echo "CPU while playing one 1000 Hz sine, ${seconds} s:"
measure "view hidden"
measure "spectrum shown" $'[view]\nspectrum=true'

"$build/cli/varnel-tone" play >/dev/null &
app_pid=$!
sleep 3
report "varnel-tone play" "$app_pid"
