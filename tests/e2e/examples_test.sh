#!/usr/bin/env bash
# End to end: every example of README.md, the manual pages and varnel-tone's --help texts, run as
# written (with the built varnel-tone first on PATH) in a folder of its own and checked for what
# its text claims. An example in those documents that this script does not run fails it, so a new
# one needs its check here. Sound goes to a private sound server whose output is recorded.
# Argument 1: the build folder.
set -uo pipefail
build=$(cd "${1:?usage: examples_test.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=pulse_daemon.sh
source "$here/pulse_daemon.sh"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

pulse_start || exit 1
work="$PULSE_DIR/work"
mkdir -p "$work/bin" "$work/ex"
ln -s "$build/cli/varnel-tone" "$work/bin/varnel-tone"
export PATH="$work/bin:$PATH"
unset XDG_CONFIG_HOME
capture="$work/capture.raw"
mkfifo "$work/sink.fifo"
cat "$work/sink.fifo" >"$capture" &
reader=$!
pulse_pipe_sink "$work/sink.fifo" || { echo "cannot load the pipe sink" >&2; exit 1; }
trap 'kill $reader 2>/dev/null; pulse_stop' EXIT

# The examples as the documents write them: one command a line, continuation lines joined,
# the manual's escapes undone, blanks squeezed.
squeeze() { sed -E 's/[[:space:]]+/ /g; s/^ //; s/ $//'; }
readme_examples() {  # the indented commands of README's Examples section
  sed -n '/^### Examples/,/^##[^#]/p' "$root/README.md" | sed -n 's/^    \(varnel-tone .*\)/\1/p'
}
man_examples() {  # the no-fill lines of the manual pages' EXAMPLES
  local page
  for page in "$root"/man/*.1.in; do
    sed -n '/^\.SH EXAMPLES/,/^\.SH SEE ALSO/p' "$page" | sed -n '/^\.nf/,/^\.fi/p' | grep -v '^\.' |
      sed -e ':a' -e '/\\e$/{N;s/\\e\n/ /;ba' -e '}' | sed 's/\\-/-/g'
  done
}
help_examples() {  # the example lines of each command's --help
  local command
  for command in $(varnel-tone --help | sed -n 's/^  varnel-tone \([a-z][a-z-]*\).*/\1/p'); do
    varnel-tone help "$command" | sed -n '/^Examples\?:/,/^$/p' | sed -e ':a' -e '/\\$/{N;s/\\\n/ /;ba' -e '}' |
      sed -n 's/^ *\(varnel-tone .*\)/\1/p'
  done
}

ran=()
# Runs an example in the examples' folder; its exit status in rc, its output in $work/out and
# $work/err.
run() {
  ran+=("$(squeeze <<<"$1")")
  (cd "$work/ex" && eval "$1") >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" -eq 0 ] || fail "$1: exit $rc: $(cat "$work/err")"
}

# key=value facts of a sound file: frames, rate, channels; for WAV also the frequency from the
# zero crossings of the first channel between seconds $2 and $3.
sound_facts() {
  python3 - "$@" <<'PY'
import array, sys, wave
path = sys.argv[1]
with open(path, "rb") as f:
    head = f.read(64)
if head[:4] == b"fLaC":
    v = int.from_bytes(head[18:26], "big")  # STREAMINFO: rate 20, channels 3, bits 5, frames 36
    print(f"rate={v >> 44}\nchannels={((v >> 41) & 7) + 1}\nframes={v & ((1 << 36) - 1)}")
    sys.exit(0)
w = wave.open(path)
rate, channels, frames = w.getframerate(), w.getnchannels(), w.getnframes()
print(f"rate={rate}\nchannels={channels}\nframes={frames}")
if len(sys.argv) > 3:
    samples = array.array("h", w.readframes(frames))[0::channels]
    a, b = int(float(sys.argv[2]) * rate), int(float(sys.argv[3]) * rate)
    part = samples[a:b]
    ups = [i for i in range(1, len(part)) if part[i - 1] < 0 <= part[i]]
    freq = (len(ups) - 1) * rate / (ups[-1] - ups[0]) if len(ups) > 1 else 0
    print(f"frequency_hz={freq:.2f}")
PY
}
fact() { sed -n "s/^$1=//p" <<<"$2"; }
# sweep_passes FILE "FROM TO LOW HIGH"...: between FROM and TO seconds FILE sounds within LOW-HIGH Hz.
sweep_passes() {
  local file=$1 window from to low high f
  shift
  for window in "$@"; do
    read -r from to low high <<<"$window"
    f=$(fact frequency_hz "$(sound_facts "$work/ex/$file" "$from" "$to")")
    within "$f" "$low" "$high" || fail "$file between $from s and $to s sounds at $f Hz, not $low-$high"
  done
}
within() {  # value low high
  python3 -c "import sys; v,lo,hi=map(float,sys.argv[1:]); sys.exit(0 if lo <= v <= hi else 1)" "$1" "$2" "$3"
}

# Bytes recorded so far, on a frame boundary, and what sounded since then.
recorded() {
  local n
  n=$(stat -c %s "$capture")
  echo $((n - n % 4))
}
sounded_since() {
  sleep 1  # the sink's pipe lags behind what was played
  tail -c +"$(($1 + 1))" "$capture" >"$work/segment.raw"
  python3 "$here/analyze_capture.py" "$work/segment.raw"
}

# --- A tone and a sweep without a settings file.
run "varnel-tone render tone.wav --set 256=440 --seconds 3"
facts=$(sound_facts "$work/ex/tone.wav" 0.5 2.5)
[ "$(fact frames "$facts")" = 132300 ] && [ "$(fact channels "$facts")" = 1 ] || fail "tone.wav is not 3 s of mono: $facts"
within "$(fact frequency_hz "$facts")" 439.5 440.5 || fail "tone.wav is not 440 Hz: $facts"

run 'varnel-tone render sweep.wav --menu "Sweep (Log)" --set 256=20 --set 768=20000 --set 1536=5000'
[ "$(fact frames "$(sound_facts "$work/ex/sweep.wav")")" = 220500 ] || fail "sweep.wav is not 5 s long"
# From 20 Hz up to 20 kHz, half way well below the straight line's 10 kHz.
sweep_passes sweep.wav "0 0.05 15 150" "2.45 2.55 1000 9000" "4.95 5.0 18000 20000"

# --- An exponential sweep: every octave takes the same time.
run 'varnel-tone render expsweep.wav --menu "Sweep (Exponential)" --set 256=20 --set 768=20000 --set 1536=10000'
[ "$(fact frames "$(sound_facts "$work/ex/expsweep.wav")")" = 441000 ] || fail "expsweep.wav is not 10 s long"
sweep_passes expsweep.wav "2.45 2.55 100 126" "4.97 5.03 600 665" "7.49 7.51 3350 3750"
run 'varnel-tone render brown.wav --menu "Brown Noise" --seconds 5'
[ "$(fact frames "$(sound_facts "$work/ex/brown.wav")")" = 220500 ] || fail "brown.wav is not 5 s long"
rms=$(python3 -c "import array,wave,sys; w=wave.open(sys.argv[1]); s=array.array('h', w.readframes(w.getnframes())); print(int((sum(x*x for x in s)/len(s))**0.5))" "$work/ex/brown.wav")
within "$rms" 2500 8000 || fail "brown.wav has an RMS of $rms, not about -16.5 dBFS"

# --- Pink noise for two seconds on the default output.
start=$(recorded)
run 'varnel-tone play --menu "Pink Noise" --menu "Constant (Specified Duration)" --set 1536=2000'
[ "$(tail -n 1 "$work/out")" = "2.0000" ] || fail "pink noise: the last position is $(tail -n 1 "$work/out")"
heard=$(sounded_since "$start")
within "$(sed -n 's/^length_s=//p' <<<"$heard")" 1.95 2.05 || fail "pink noise sounded: $heard"

# --- A settings file for a recurring job (README: sweep.tdf, the manual: my.tdf).
rows='Sine 1 Start Frequency	1000.00Hz
Sine 1 End Frequency	1000.00Hz
Sine 2 Start Frequency	2000.00Hz
Sine 2 End Frequency	4000.00Hz
Sine Duration	10000ms'
for file in sweep.tdf my.tdf; do
  run "varnel-tone menu $file \"Number of Tones/2\" \"Sweep (Log)\""
  run "varnel-tone set $file 257 2000Hz"
  run "varnel-tone set $file 769 4000Hz"
  run "varnel-tone set $file 1536 10000ms"
  [ "$(tail -n 1 "$work/out")" = "Sine Duration	10000ms" ] || fail "set $file 1536: $(cat "$work/out")"
done
run "varnel-tone show sweep.tdf"
[ "$(cat "$work/out")" = "$rows" ] || fail "show sweep.tdf printed: $(cat "$work/out")"
for file in sweep my; do
  rm -f "$work/ex/sweep.flac"
  run "varnel-tone render $file.tdf sweep.flac"
  facts=$(sound_facts "$work/ex/sweep.flac")
  [ "$(fact frames "$facts")" = 441000 ] && [ "$(fact rate "$facts")" = 44100 ] || fail "$file.tdf as FLAC: $facts"
  start=$(recorded)
  run "varnel-tone render $file.tdf - --seconds 2 | paplay"
  heard=$(sounded_since "$start")
  within "$(sed -n 's/^length_s=//p' <<<"$heard")" 1.95 2.05 || fail "$file.tdf through paplay sounded: $heard"
done

# --- The first tone's level 6 dB down: its row only shows, and counts, with Variable Amplitude.
run 'varnel-tone menu my.tdf "Variable Amplitude"'
grep -qx "Sine 1 Relative Amplitude	0dB" "$work/out" || fail "Variable Amplitude shows no level rows: $(cat "$work/out")"
run "varnel-tone step my.tdf 1280 down 6"
[ "$(cat "$work/out")" = "Sine 1 Relative Amplitude	-6dB" ] || fail "step 1280 down 6 printed: $(cat "$work/out")"

# --- The window's own settings, played until Ctrl-C.
mkdir -p "$HOME/.config/varnel-tone-generator"
varnel-tone set "$HOME/.config/varnel-tone-generator/Current.tdf" 256 440 >/dev/null
example="varnel-tone play ~/.config/varnel-tone-generator/Current.tdf"
ran+=("$example")
start=$(recorded)
(cd "$work/ex" && eval "exec $example") >"$work/out" 2>"$work/err" &
player=$!
sleep 3
kill -INT "$player"
wait "$player"
rc=$?
[ "$rc" -eq 0 ] || fail "$example: exit $rc after Ctrl-C: $(cat "$work/err")"
[ "$(head -n 1 "$work/out")" = "0.0000" ] || fail "$example printed: $(head -n 3 "$work/out")"
heard=$(sounded_since "$start")
within "$(sed -n 's/^frequency_hz=//p' <<<"$heard")" 439 441 || fail "$example sounded: $heard"

# --- Every documented example ran.
for source in readme_examples man_examples help_examples; do
  [ -n "$($source)" ] || fail "$source finds no example: has the documents' layout changed?"
done
count=0
while IFS= read -r line; do
  line=$(squeeze <<<"$line")
  [ -n "$line" ] || continue
  count=$((count + 1))
  found=0
  for example in "${ran[@]}"; do
    [ "$example" = "$line" ] && found=1 && break
  done
  [ "$found" -eq 1 ] || fail "the documented example '$line' is not run by this test"
done < <(readme_examples; man_examples; help_examples)

[ "$failures" -eq 0 ] && echo "examples: all $count documented examples ran and did what they say"
[ "$failures" -eq 0 ]
