#!/usr/bin/env bash
# Measures the window program's end after Ctrl+Q under a private X server with openbox and a
# private sound server with two outputs ("Speakers", the default, and "Headphones"): from the key
# going out to the X server to the process's end (tests/e2e/key_to_end.py: no tool's start and no
# polling in the figure). Each case is RUNS starts of the program, each from a new settings
# folder; the median, the fastest and the slowest are printed. Cases, on the native output and
# then through PortAudio (VARNEL_TONE_AUDIO=portaudio): stopped; stopped just after playing (the output is
# still kept open for a restart); just after a timed sound of 1 s ended by itself (the output
# lets its last sound out before it closes); playing on the default output; on a chosen device;
# playing, with the device chosen from File > Output Device just before.
# Every run also checks that the settings files were written whole.
# Usage: scripts/measure_exit.sh [BUILD-FOLDER] [RUNS]   (default: build, 7 runs; about 4 s a run)
# Needs the test packages (scripts/deps.sh test) and a Release build with VT_GUI on.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-7}
app="$build/app/varnel-tone-generator"
tool="$build/cli/varnel-tone"
# shellcheck source=tests/e2e/window_session.sh
source "$root/tests/e2e/window_session.sh"
window_session_on_stop '[ -n "${runtime:-}" ] && rm -rf "$runtime"'
XVFB_WM=openbox window_session_start measure-exit || exit 1
# The program's runtime folder in memory, as /run/user/UID is on a desktop (the sound server's
# socket is named by PULSE_SERVER).
export XDG_RUNTIME_DIR="$work/run"
if [ -d /dev/shm ] && runtime=$(mktemp -d /dev/shm/vt-exit.XXXXXX); then
  XDG_RUNTIME_DIR=$runtime
fi
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Space, and wait until the sound server plays a stream of ours.
play() {
  xdotool key space
  for _ in $(seq 1 100); do
    [ -n "$(pactl list sink-inputs short 2>/dev/null)" ] && return 0
    sleep 0.05
  done
  echo "  Space did not play" >&2
  return 1
}

# One run: what to do before Ctrl+Q ($1: stop, played, ended, play or switch) and the device to choose
# ($2, or empty for the default). Prints the milliseconds from the key to the end.
one_run() {
  export XDG_CONFIG_HOME="$work/config"
  rm -rf "$XDG_CONFIG_HOME"
  local folder="$XDG_CONFIG_HOME/varnel-tone-generator"
  mkdir -p "$folder"
  chmod 700 "$folder"
  [ -n "$2" ] && printf '[output]\ndevice=%s\n' "$2" >"$folder/varnel-tone-generator.conf"
  if [ "$1" = ended ]; then  # a sound of 1 s
    "$tool" menu "$folder/Current.tdf" "Constant (Specified Duration)" >/dev/null
    "$tool" set "$folder/Current.tdf" 1536 1000ms >/dev/null
  fi
  "$app" >"$work/app.log" 2>&1 &
  app_pid=$!
  local wid
  wid=$(timeout 15 xdotool search --sync --onlyvisible --name '^Varnel Tone Generator$' | head -n 1)
  xdotool windowactivate --sync "$wid" 2>/dev/null
  sleep 0.5
  case "$1" in
    play) play && sleep 1.5 ;;
    played) play && sleep 1.5 && xdotool key space && sleep 0.3 ;;
    ended) play && sleep 1.3 ;;
    switch)
      # File > Output Device, the last device listed (Headphones), while playing.
      play && sleep 1 && xdotool key alt+f && sleep 0.3 && xdotool key o && sleep 0.5 &&
        xdotool key Up Return && sleep 1
      ;;
  esac
  python3 "$root/tests/e2e/key_to_end.py" "$app_pid" ctrl+q 10
  wait "$app_pid"
  app_pid=
  if [ "$(stat -c %s "$folder/Current.tdf" 2>/dev/null)" != 536 ] ||
    ! grep -q '^\[output\]' "$folder/varnel-tone-generator.conf" 2>/dev/null; then
    echo "  the settings were not saved whole" >&2
    cat "$work/app.log" >&2
  fi
}

# case LABEL STATE DEVICE: RUNS runs, their median, fastest and slowest.
measure_case() {
  local times=() _
  for _ in $(seq 1 "$runs"); do
    times+=("$(one_run "$2" "$3")")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v what="$1" '{ v[NR] = $1 } END {
    printf "  %s: median %d ms (%d-%d)\n", what, v[int((NR + 1) / 2)], v[1], v[NR] }'
}

echo "window's end after Ctrl+Q ($runs runs each, load average $(cut -d' ' -f1-3 /proc/loadavg)):"
for backend in native portaudio; do
  if [ "$backend" = portaudio ]; then
    export VARNEL_TONE_AUDIO=portaudio
  else
    unset VARNEL_TONE_AUDIO
  fi
  measure_case "$backend, stopped" stop ""
  measure_case "$backend, stopped 0.3 s after playing" played ""
  measure_case "$backend, a timed sound ended 0.3 s before" ended ""
  measure_case "$backend, playing on the default output" play ""
  measure_case "$backend, playing on a chosen device" play headphones
  measure_case "$backend, playing, device just chosen from the menu" switch ""
done
