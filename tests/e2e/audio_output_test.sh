#!/usr/bin/env bash
# End to end, the audio output against a private sound server (argument 2: pulse, the default, or
# pipewire), each with two null sinks "Speakers" (the default) and "Headphones":
# - `devices` lists the server's sinks by their descriptions and marks the default;
# - `play --device` takes a description's part: the sound plays on that sink, the stream carries
#   the program's name, icon and role, and says what plays; a name that matches nothing exits 2
#   naming it;
# - a sink removed while playing: the sound moves to the default, stderr says so once, play goes on;
#   the sink plugged in again: stderr says once that it is back and the sound stays where it is;
# - a stream the user moves (pactl move-sink-input): stderr says once where it went, and the sink it
#   left going away is no news; a device chosen that is the default stays chosen when the default
#   changes;
# - a bad VARNEL_TONE_AUDIO exits 2 with one line; VARNEL_TONE_AUDIO=pulse without a server:
#   `devices` exits 1 with one line; without a server `play` (with or without --device) exits 1
#   saying that no sound server answered;
# - the server killed while `play` runs: exit 1, "the audio output was lost", within 0.5 s, less
#   than 1 KB on stderr; restarted, play works again; on PulseAudio also through PortAudio
#   (VARNEL_TONE_AUDIO=portaudio: the ALSA "pulse" device), ended and said within 2 s; on PipeWire
#   likewise through PortAudio with PipeWire's own ALSA device as ALSA's default;
# - changes made in the window while it plays leave no hole over 20 ms, and each is heard within
#   250 ms: the new sound goes over the 700 ms the server holds, not after it.
# Argument 1: the build folder.
set -uo pipefail
build=$(cd "${1:?usage: audio_output_test.sh BUILD_DIR [pulse|pipewire]}" && pwd)
stack=${2:-pulse}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tool="$build/cli/varnel-tone"
# shellcheck source=server_stack.sh
source "$here/server_stack.sh"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# The index of a playing stream of ours, or nothing.
stream_index() {
  pactl list sink-inputs | awk '/^Sink Input #/{i=substr($3, 2)} /application.name = "Varnel Tone Generator"/{print i; exit}'
}
# The sink a playing stream of ours is on (its name), or nothing.
stream_sink() {
  local index
  index=$(pactl list sink-inputs | awk '/^Sink Input #/{s=""} /^\tSink: /{s=$2} /application.name = "Varnel Tone Generator"/{print s; exit}')
  [ -n "$index" ] && pactl list short sinks | awk -v i="$index" '$1 == i {print $2}'
}
# Waits up to 10 s for a process to end; its exit code.
wait_end() {
  local _
  for _ in $(seq 1 100); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    fail "process still runs after 10 s"
    kill -KILL "$1"
  fi
  wait "$1"
}

stack_start "$stack" || exit 1
work="$STACK_DIR/work"
mkdir -p "$work"
"$tool" menu "$work/endless.tdf" "Constant (Continuous)" >/dev/null
echo "on $stack"

echo "devices"
"$tool" devices >"$work/devices.out" 2>&1 || fail "devices exited with $?"
cat "$work/devices.out"
grep -qE '^\* [0-9]+  Speakers  \[speakers\]$' "$work/devices.out" || fail "Speakers is not listed as the default"
grep -qE '^  [0-9]+  Headphones  \[headphones\]$' "$work/devices.out" || fail "Headphones is not listed"

echo "play --device with a name that matches nothing"
"$tool" play --device no-such-card "$work/endless.tdf" >"$work/nomatch.out" 2>"$work/nomatch.err"
rc=$?
[ "$rc" -eq 2 ] || fail "exit $rc"
[ "$(wc -l <"$work/nomatch.err")" -eq 1 ] && grep -q "no-such-card" "$work/nomatch.err" &&
  grep -q 'varnel-tone devices' "$work/nomatch.err" || fail "said: $(cat "$work/nomatch.err")"
[ ! -s "$work/nomatch.out" ] || fail "it played"

echo "play --device by a part of a description, and the stream's identity"
"$tool" play --device headph "$work/endless.tdf" >"$work/named.out" 2>&1 &
player=$!
# Until the first tenth of a second is heard (a loaded machine takes a while to start a stream).
for _ in $(seq 1 50); do
  grep -qx '0.1000' "$work/named.out" && break
  sleep 0.1
done
[ "$(stream_sink)" = headphones ] || fail "the sound is on '$(stream_sink)', not on headphones"
pactl list sink-inputs >"$work/inputs.txt"
for prop in 'application.name = "Varnel Tone Generator"' 'application.icon_name = "varnel-tone-generator"' \
  'media.role = "test"' 'media.name = "Sine 1000 Hz"'; do
  grep -qF "$prop" "$work/inputs.txt" || fail "the stream lacks $prop"
done
kill -INT "$player"
wait "$player" || fail "play --device headph exited with $?: $(cat "$work/named.out")"
grep -qx '0.1000' "$work/named.out" || fail "play --device headph heard nothing"

echo "a sink removed while playing"
module=$(pactl load-module module-null-sink sink_name=usb sink_properties=device.description=USB-Interface)
sleep 0.5
"$tool" play --device USB "$work/endless.tdf" >/dev/null 2>"$work/moved.err" &
player=$!
sleep 1
[ "$(stream_sink)" = usb ] || fail "the sound is on '$(stream_sink)', not on usb"
pactl unload-module "$module"
sleep 1
kill -0 "$player" 2>/dev/null || fail "play ended when its sink went"
[ "$(stream_sink)" = speakers ] || fail "the sound moved to '$(stream_sink)', not to speakers"
module=$(pactl load-module module-null-sink sink_name=usb sink_properties=device.description=USB-Interface)
sleep 1
[ "$(stream_sink)" = speakers ] || fail "the sound went to '$(stream_sink)' when usb came back"
kill -INT "$player"
wait "$player" || fail "play exited with $? after its sink went"
cat "$work/moved.err"
[ "$(grep -c 'the output device "USB-Interface" is gone; the sound moved to the default output' "$work/moved.err")" -eq 1 ] ||
  fail "stderr did not say once that the sound moved: $(cat "$work/moved.err")"
[ "$(grep -c 'the output device "USB-Interface" is back; the sound stays on "Speakers"' "$work/moved.err")" -eq 1 ] ||
  fail "stderr did not say once that the device is back: $(cat "$work/moved.err")"

echo "the default output's sound follows the default, and a device chosen that is the default stays"
"$tool" play "$work/endless.tdf" >/dev/null 2>"$work/default.err" &
player=$!
sleep 1
[ "$(stream_sink)" = speakers ] || fail "the default output's sound is on '$(stream_sink)', not on speakers"
pactl set-default-sink headphones
sleep 1.5
[ "$(stream_sink)" = headphones ] || fail "the default output's sound stayed on '$(stream_sink)'"
kill -INT "$player"
wait "$player" || fail "play exited with $? after the default changed"
[ ! -s "$work/default.err" ] || fail "following the default, said: $(cat "$work/default.err")"
pactl set-default-sink speakers
"$tool" play --device Speakers "$work/endless.tdf" >/dev/null 2>"$work/chosen.err" &
player=$!
sleep 1
[ "$(stream_sink)" = speakers ] || fail "the sound is on '$(stream_sink)', not on speakers"
pactl set-default-sink headphones
sleep 1.5
[ "$(stream_sink)" = speakers ] || fail "the sound followed the default to '$(stream_sink)'"
kill -INT "$player"
wait "$player" || fail "play exited with $? after the default changed"
[ ! -s "$work/chosen.err" ] || fail "said: $(cat "$work/chosen.err")"
pactl set-default-sink speakers


echo "a stream the user moves, then the sink it left goes"
"$tool" play --device USB "$work/endless.tdf" >/dev/null 2>"$work/usermove.err" &
player=$!
sleep 1
[ "$(stream_sink)" = usb ] || fail "the sound is on '$(stream_sink)', not on usb"
pactl move-sink-input "$(stream_index)" headphones
sleep 1
[ "$(stream_sink)" = headphones ] || fail "the sound is on '$(stream_sink)', not on headphones"
pactl unload-module "$module"
sleep 1
[ "$(stream_sink)" = headphones ] || fail "the sound left headphones for '$(stream_sink)' when usb went"
kill -INT "$player"
wait "$player" || fail "play exited with $? after it was moved"
cat "$work/usermove.err"
[ "$(grep -c 'the sound moved to the output device "Headphones"' "$work/usermove.err")" -eq 1 ] &&
  [ "$(wc -l <"$work/usermove.err")" -eq 1 ] || fail "stderr did not say once where the sound went: $(cat "$work/usermove.err")"

echo "VARNEL_TONE_AUDIO"
VARNEL_TONE_AUDIO=alsa "$tool" devices >/dev/null 2>"$work/badaudio.err"
rc=$?
[ "$rc" -eq 2 ] && [ "$(wc -l <"$work/badaudio.err")" -eq 1 ] && grep -q VARNEL_TONE_AUDIO "$work/badaudio.err" ||
  fail "a bad VARNEL_TONE_AUDIO: exit $rc, said $(cat "$work/badaudio.err")"
PULSE_SERVER="unix:$work/no-server" VARNEL_TONE_AUDIO=pulse "$tool" devices >"$work/noserver.out" 2>"$work/noserver.err"
rc=$?
[ "$rc" -eq 1 ] && [ "$(wc -l <"$work/noserver.err")" -eq 1 ] && [ ! -s "$work/noserver.out" ] ||
  fail "devices without a server: exit $rc, said $(cat "$work/noserver.err")"
echo "play without a server says so, with or without --device"
for args in "" "--device tv"; do
  # shellcheck disable=SC2086
  PULSE_SERVER="unix:$work/no-server" timeout 20 "$tool" play $args "$work/endless.tdf" >/dev/null 2>"$work/noserver.err"
  rc=$?
  [ "$rc" -eq 1 ] && grep -q '^varnel-tone play: audio output: .*no sound server answered' "$work/noserver.err" ||
    fail "play $args without a server: exit $rc, said $(cat "$work/noserver.err")"
done

if [ -x "$build/app/varnel-tone-generator" ]; then
  echo "changes while the window plays"
  bash "$root/scripts/measure_change_holes.sh" "$build" 8 "$stack" >"$work/holes.txt" 2>&1 || fail "the measurement failed"
  cat "$work/holes.txt"
  longest=$(sed -n 's/^ *longest_hole_ms=//p' "$work/holes.txt")
  python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) <= 20 else 1)" "${longest:-999}" ||
    fail "a hole of ${longest:-?} ms at a change"
  delay=$(sed -n 's/^ *longest_delay_ms=//p' "$work/holes.txt")
  python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) <= 250 else 1)" "${delay:-999}" ||
    fail "a change heard only ${delay:-?} ms after the click"
fi

# Kills the server while `play` runs (with the environment given first), then starts it again.
lose_server() {  # label, longest time to the end in ms, env assignments...
  local label=$1 limit=$2
  shift 2
  echo "the server killed while play runs ($label)"
  env "$@" "$tool" play "$work/endless.tdf" >"$work/killed.out" 2>"$work/killed.err" &
  player=$!
  sleep 2
  local t0
  t0=$(now_ms)
  stack_kill
  for _ in $(seq 1 1000); do
    kill -0 "$player" 2>/dev/null || break
    sleep 0.01
  done
  local took=$(($(now_ms) - t0))
  wait_end "$player"
  rc=$?
  echo "ended after $took ms with exit $rc; $(wc -c <"$work/killed.err") bytes on stderr"
  [ "$rc" -eq 1 ] || fail "exit $rc after the server was killed"
  [ "$took" -le "$limit" ] || fail "play ended $took ms after the server was killed"
  [ "$(wc -c <"$work/killed.err")" -lt 1024 ] || fail "$(wc -c <"$work/killed.err") bytes on stderr"
  grep -q "the audio output was lost" "$work/killed.err" || fail "said: $(head -c 300 "$work/killed.err")"
  stack_restart || { fail "the server did not start again"; return; }
  # A null sink that has just started may hold the first sound back up to its idle latency (2 s).
  env "$@" timeout 10 "$tool" play "$work/endless.tdf" >"$work/again.out" 2>&1 &
  player=$!
  sleep 3
  kill -INT "$player"
  wait "$player" || fail "play after the restart exited with $?: $(cat "$work/again.out")"
  grep -qx '0.5000' "$work/again.out" || fail "play after the restart heard nothing"
}
lose_server native 500 VARNEL_TONE_AUDIO=pulse
if [ "$stack" = pulse ]; then
  lose_server PortAudio 2000 VARNEL_TONE_AUDIO=portaudio
elif pipewire_alsa_default; then
  lose_server "PortAudio, PipeWire's ALSA device the default" 2000 VARNEL_TONE_AUDIO=portaudio
else
  fail "PipeWire's ALSA plugin is not unpacked (scripts/deps.sh test does that)"
fi
stack_stop

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "audio output end-to-end on $stack: all checks passed"
