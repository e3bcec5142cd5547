#!/usr/bin/env bash
# End to end: what becomes of Current.tdf when the window ends while other programs work on it.
# Under Xvfb with a private sound server, the window running, `varnel-tone step` raises tone 1 by
# semitones, and the steps the file holds after the window's end are counted: five made while the
# Help box or the value dialog is open (three starts), five made just before SIGTERM (three
# starts), and five each by 20 writers at once while the window is closed 1 s in; every step must
# be kept. Then Current.tdf links to a file
# every user may read, and another user (uid 65534) holds its lock: SIGTERM ends the window within
# about 2 s, the reason on stderr and the user's settings in Current-unsaved.tdf, the file left
# alone; a second SIGTERM while it waits ends the wait at once.
# Argument 1: the build folder.
set -uo pipefail
build=$(cd "${1:?usage: window_settings_end_test.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
app="$build/app/varnel-tone-generator"
tool="$build/cli/varnel-tone"
[ -x "$app" ] || { echo "skipped: no window program in this build"; exit 0; }

failures=0
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log" >&2
  failures=$((failures + 1))
}

# shellcheck source=tests/e2e/window_session.sh
source "$here/window_session.sh"
holder=
shared=
window_session_on_stop '[ -n "$holder" ] && kill "$holder"; [ -n "$shared" ] && rm -rf "$shared"'
window_session_start settings-end || { echo "no sound server or no X server" >&2; exit 1; }
export XDG_CONFIG_HOME="$work/config"
folder="$XDG_CONFIG_HOME/varnel-tone-generator"
settings="$folder/Current.tdf"
mkdir -p "$folder"
chmod 700 "$folder"

# The semitones tone 1 of a settings file (default: Current.tdf) lies above 1000 Hz, and its
# waveform.
steps() {
  python3 -c 'import math, struct, sys; d = open(sys.argv[1], "rb").read()
print(round(12 * math.log2(struct.unpack_from("<d", d, 8)[0] / 1000)))' "${1:-$settings}"
}
waveform() { od -An -tu1 -j2 -N1 "$1" | tr -d ' '; }
step() { "$tool" step "$settings" 256 up >/dev/null || echo "step failed" >>"$work/steps.err"; }
start_window() {
  window_session_launch "$build"
  [ -n "$wid" ] || { fail "the window did not appear"; return 1; }
  xdotool mousemove --window "$wid" 60 120 click 1  # the keyboard's focus (no window manager)
}
# stop_window [SECOND_AFTER_LINE]: SIGTERM, and with an argument a second one once the window says
# it waits for the lock; then waits up to 10 s. Sets status (124: still running, killed) and
# ended_ms, the time from the first signal to the end.
stop_window() {
  local start i
  start=$(date +%s%N)
  kill -TERM "$app_pid"
  if [ -n "${1:-}" ]; then
    for i in $(seq 1 100); do
      grep -q "$1" "$work/app.log" && break
      sleep 0.05
    done
    kill -TERM "$app_pid"
  fi
  for i in $(seq 1 200); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.05
  done
  status=0
  if kill -0 "$app_pid" 2>/dev/null; then
    kill -KILL "$app_pid"
    wait "$app_pid" 2>/dev/null
    status=124
  else
    wait "$app_pid" || status=$?
  fi
  ended_ms=$((($(date +%s%N) - start) / 1000000))
  app_pid=
  [ "$status" -eq 0 ] || fail "the window ended with status $status ($ended_ms ms after SIGTERM)"
}
: >"$work/steps.err"

# open_dialog help|value: the Help box, or the value dialog of the first row, is open.
open_dialog() {
  if [ "$1" = help ]; then
    xdotool key F1
    timeout 10 xdotool search --sync --onlyvisible --name '^Varnel Tone Generator Help$' >/dev/null
  else
    xdotool key ctrl+a Return
    timeout 10 xdotool search --sync --onlyvisible --name '^Sine 1 Frequency$' >/dev/null
  fi
}

echo "Steps made while a dialog is open, then SIGTERM"
for dialog in help value help; do
  before=$(steps 2>/dev/null || echo 0)
  start_window
  open_dialog "$dialog" || fail "the $dialog dialog did not open"
  for _ in 1 2 3 4 5; do step; done
  stop_window
  kept=$(($(steps) - before))
  if [ "$kept" -eq 5 ]; then
    echo "ok: the $dialog dialog, $kept of 5 kept"
  else
    fail "$kept of 5 steps made while the $dialog dialog was open were kept"
  fi
done

echo "Steps made just before SIGTERM, three starts"
for run in 1 2 3; do
  before=$(steps)
  start_window
  for _ in 1 2 3 4 5; do step; done
  stop_window
  kept=$(($(steps) - before))
  if [ "$kept" -eq 5 ]; then
    echo "ok: start $run, $kept of 5 kept"
  else
    fail "start $run: $kept of 5 steps made just before SIGTERM were kept"
  fi
done

echo "20 writers at once, the window closed 1 s in"
# From 20 Hz: a hundred semitones up stays below half the sample rate, where stepping stops.
"$tool" set "$settings" 256 20 >/dev/null || fail "cannot set the first frequency to 20 Hz"
before=$(steps)
start_window
writers=()
for _ in $(seq 1 20); do
  (for _ in 1 2 3 4 5; do step; done) &
  writers+=($!)
done
sleep 1
stop_window
wait "${writers[@]}"
kept=$(($(steps) - before))
if [ "$kept" -eq 100 ]; then
  echo "ok: $kept of 100 kept, the window ended $ended_ms ms after SIGTERM"
else
  fail "$kept of 100 steps of 20 writers were kept"
fi
[ -s "$work/steps.err" ] && fail "$(sort "$work/steps.err" | uniq -c)"

echo "Current.tdf linked to a file another user holds the lock of"
if [ "$(id -u)" -ne 0 ]; then
  fail "the lock held by another user needs root, as the tests run"
else
  shared=$(mktemp -d /tmp/vt-shared.XXXXXX)
  chmod 755 "$shared"
  "$tool" set "$shared/tone.tdf" 256 500 >/dev/null || fail "cannot make the shared file"
  chmod 644 "$shared/tone.tdf"
  rm -f "$settings"
  ln -s "$shared/tone.tdf" "$settings"
  python3 -c 'import fcntl, os, sys, time
os.setgid(65534); os.setuid(65534)
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.flock(fd, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(300)' "$shared/tone.tdf" >"$work/holder.out" &
  holder=$!
  for _ in $(seq 1 100); do
    grep -q held "$work/holder.out" && break
    sleep 0.05
  done
  grep -q held "$work/holder.out" || fail "the other user did not take the lock"
  shared_sum=$(md5sum <"$shared/tone.tdf")
  unsaved="$folder/Current-unsaved.tdf"

  start_window
  xdotool key alt+t q  # Tone > Square: a change of the user's to keep
  sleep 0.5
  stop_window
  [ "$ended_ms" -le 3500 ] || fail "the window ended $ended_ms ms after SIGTERM with the lock held"
  grep -qF "$settings: cannot save settings: locked by another program for 2 s; they are kept in $unsaved" \
    "$work/app.log" || fail "no reason on stderr"
  [ -f "$unsaved" ] && [ "$(waveform "$unsaved")" = 1 ] && [ "$(steps "$unsaved")" -eq "$(steps "$shared/tone.tdf")" ] ||
    fail "the user's settings are not in $unsaved"
  [ "$(md5sum <"$shared/tone.tdf")" = "$shared_sum" ] || fail "the locked file was changed"
  [ -L "$settings" ] || fail "the link is gone"
  echo "the window ended $ended_ms ms after SIGTERM"

  start_window
  xdotool key alt+t q
  sleep 0.5
  stop_window "waiting to save the settings"
  grep -qF "cannot save settings: locked by another program; a termination signal ended the wait" "$work/app.log" ||
    fail "a second SIGTERM did not end the wait"
  echo "with a second SIGTERM, the window ended $ended_ms ms after the first"
  [ "$(md5sum <"$shared/tone.tdf")" = "$shared_sum" ] || fail "the locked file was changed"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "window settings at the end: all checks passed"
