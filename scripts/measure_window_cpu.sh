#!/usr/bin/env bash
# Measures the window program's processor time while it plays one 1000 Hz sine (the defaults),
# under a private X server (Xvfb) and a private sound server: once with the views of the sound
# hidden and once with the spectrum shown; and, for comparison, `varnel-tone play` of the same
# sound, which has the same player and output but no window. Each figure is the program's user + system time over
# SECONDS of playing, after 3 s to settle, as a share of one core.
# Usage: scripts/measure_window_cpu.sh [BUILD-FOLDER] [SECONDS]   (default: build, 30 s)
# Needs the test packages (scripts/deps.sh test) and a Release build with VT_GUI on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-30}
app="$build/app/varnel-tone-generator"
probe="python3 $root/tests/e2e/window_probe.py"

work=$(mktemp -d /tmp/vt-cpu.XXXXXX)
app_pid=
cleanup() {
  set +e  # everything here is best effort
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  xvfb_stop
  pulse_stop
  rm -rf "$work"
}
# shellcheck source=tests/e2e/pulse_daemon.sh
source "$root/tests/e2e/pulse_daemon.sh"
# shellcheck source=tests/e2e/x_server.sh
source "$root/tests/e2e/x_server.sh"
pulse_start
trap cleanup EXIT
xvfb_start
export QT_QPA_PLATFORM=xcb

# Processor ticks (user + system) the process has used.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# report NAME PID: the process's share of one core over SECONDS from now.
report() {
  local t0 t1 n0 n1
  n0=$(ticks "$2")
  t0=$(date +%s%N)
  sleep "$seconds"
  n1=$(ticks "$2")
  t1=$(date +%s%N)
  awk -v n="$((n1 - n0))" -v hz="$(getconf CLK_TCK)" -v ns="$((t1 - t0))" -v what="$1" \
    'BEGIN { printf "  %s: %.2f %% of one core\n", what, 100 * n / hz / (ns / 1e9) }'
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

"$build/cli/varnel-tone" play "$work/none.tdf" >/dev/null &
app_pid=$!
sleep 3
report "varnel-tone play" "$app_pid"
