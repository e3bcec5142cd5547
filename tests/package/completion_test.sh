#!/usr/bin/env bash
# The bash completion of varnel-tone: the completion function is called as bash calls it (with
# COMP_WORDS and COMP_CWORD set) and its COMPREPLY checked. Usage: completion_test.sh SCRIPT TOOL
set -u
script=$1
tool=$2
source "$script" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch one.tdf two.TDF sound.wav
mkdir folder
failures=0

# complete WORD... : COMPREPLY for the last word, one a line, sorted.
complete_words()
{
    COMP_WORDS=("$tool" "$@")
    COMP_CWORD=$(($# ))
    COMPREPLY=()
    _varnel_tone varnel-tone "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect()  # NAME WANTED WORD...
{
    local name=$1 wanted=$2
    shift 2
    local got
    got=$(complete_words "$@")
    if [ "$got" != "$(printf '%b' "$wanted" | sort)" ]; then
        echo "FAIL $name: wanted [$(printf '%b' "$wanted" | tr '\n' '|')] got [$(tr '\n' '|' <<<"$got")]"
        failures=$((failures + 1))
    fi
}

expect "commands" 'set\nshow\nstep' s
expect "global options" '--help' --h
expect "render options" '--help\n--level\n--seconds\n--type' render one.tdf out.wav --
expect "settings after a level" 'one.tdf' play --level -6 o
expect "play options" '--device' play --d
expect "types" 'flac' render one.tdf - --type f
expect "settings files" 'folder\none.tdf\ntwo.TDF' show ''
expect "settings after an option" 'one.tdf' play --device 0 o
expect "render's output" 'sound.wav' render one.tdf so
expect "directions" 'down' step one.tdf 256 d
expect "one code is the code alone" '1536' set one.tdf 15
expect "several codes show their meaning" '1280 -- tone 1 relative level (dB)\n1281 -- tone 2 relative level (dB)\n1282 -- tone 3 relative level (dB)\n1283 -- tone 4 relative level (dB)\n1284 -- tone 5 relative level (dB)\n1285 -- tone 6 relative level (dB)\n1286 -- tone 7 relative level (dB)\n1287 -- tone 8 relative level (dB)\n1288 -- tone 9 relative level (dB)\n1289 -- tone 10 relative level (dB)' step one.tdf 128
expect "menu items" 'Saw Tooth\nSine\nSquare\nStereo\nSweep (Linear)\nSweep (Log)' menu one.tdf Mono S
expect "a quoted menu item" 'Sweep (Linear)\nSweep (Log)' menu one.tdf '"Sweep'
expect "an escaped menu item" 'Constant (Continuous)\nConstant (Specified Duration)' menu one.tdf 'Constant\ ('
expect "tone counts" 'Number of Tones/1\nNumber of Tones/10\nNumber of Tones/11\nNumber of Tones/12\nNumber of Tones/13\nNumber of Tones/14\nNumber of Tones/15\nNumber of Tones/16' menu one.tdf "Number of Tones/1"
expect "help's commands" 'render' help r

# Devices come from "varnel-tone devices" at completion time; a tool that fails gives none.
cat >"$work/fake-tool" <<'FAKE'
#!/bin/sh
[ "$1" = devices ] || exit 2
printf '  0  HDA Intel PCH: ALC892 Analog  [ALSA]\n* 1  USB Audio Device  [ALSA]\n  12  pulse  [ALSA]\n'
FAKE
chmod +x "$work/fake-tool"
real_tool=$tool
tool="$work/fake-tool"
expect "device names" 'HDA Intel PCH: ALC892 Analog' play --device H
expect "all devices" 'HDA Intel PCH: ALC892 Analog\nUSB Audio Device\npulse' play --device ''
tool=/bin/false
expect "a failing tool gives no devices" '' play --device ''
tool=$real_tool

[ "$failures" -eq 0 ] && echo "completion: all cases passed"
[ "$failures" -eq 0 ]
