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

# complete WORD... : COMPREPLY for the last word, one a line, sorted. COMP_WORDS are split as an
# interactive bash splits them: "=" is in COMP_WORDBREAKS, so a run of "=" signs is a word of its
# own ("--set" "256=440" arrives as "--set" "256" "=" "440"), and right after an "=" that "=" is
# the word being completed.
complete_words()
{
    local -a split=()
    local word part
    for word in "$@"; do
        [[ -z $word ]] && split+=("")
        while [[ -n $word ]]; do
            if [[ $word =~ ^(=+)(.*)$ ]]; then
                part=${BASH_REMATCH[1]}
            else
                part=${word%%=*}
            fi
            word=${word:${#part}}
            split+=("$part")
        done
    done
    COMP_WORDS=("$tool" "${split[@]}")
    COMP_CWORD=${#split[@]}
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

# The lists of commands and options are the tool's own: the commands its --help lists, and each
# command's options as its usage line names them, with --help.
sorted_words() { tr ' ' '\n' | sed '/^$/d' | sort -u | tr '\n' ' '; }
table_commands=$("$tool" --help | sed -n 's/^  varnel-tone \([a-z][a-z-]*\).*/\1/p' | sorted_words)
[ -n "$table_commands" ] || { echo "FAIL: no commands in $tool --help"; failures=$((failures + 1)); }
if [ "$(sorted_words <<<"$_varnel_tone_commands")" != "$table_commands" ]; then
  echo "FAIL: the completion's commands [$_varnel_tone_commands] are not the table's [$table_commands]"
  failures=$((failures + 1))
fi
for command in $table_commands; do
  table_options=$( ("$tool" help "$command" | head -1 | grep -o -- '--[a-z][a-z-]*'; echo --help) | tr '\n' ' ' | sorted_words)
  completed=$(_varnel_tone_options "$command" | sorted_words)
  if [ "$completed" != "$table_options" ]; then
    echo "FAIL: $command's options: the completion has [$completed], the usage line [$table_options]"
    failures=$((failures + 1))
  fi
done
global_options=$( ("$tool" --help | grep -o -- '^  varnel-tone --[a-z-]*' | sed 's/.* //'; echo --help) | tr '\n' ' ' | sorted_words)
expect "global options" "$(tr ' ' '\n' <<<"$global_options" | sed '/^$/d')" --

expect "commands" 'set\nshow\nstep' s
expect "--help" '--help' --h
expect "render options" '--as-typed\n--channels\n--fade\n--help\n--level\n--menu\n--seconds\n--set\n--type' render one.tdf out.wav --
expect "routings" 'left' play --channels l
expect "settings after a level" 'one.tdf' play --level -6 o
expect "play options" '--device' play --d
expect "edit options" '--menu' show --m
expect "set's option" '--as-typed' set one.tdf 256 -6dB --a
expect "a level is no option" '' set one.tdf 1280 -6
expect "types" 'flac' render one.tdf - --type f
expect "settings files" 'folder\none.tdf\ntwo.TDF' show ''
expect "settings after an option" 'one.tdf' play --device 0 o
expect "render's output" 'sound.wav' render one.tdf so
expect "render's first argument is FILE or OUT" 'one.tdf' render on
expect "render's output after edits" 'sound.wav' render --set 256=440 --menu Sine one.tdf so
expect "directions" 'down' step one.tdf 256 d
expect "fine steps" '1%\n1Hz' step one.tdf 256 up --by ''
expect "one code is the code alone" '1536' set one.tdf 15
expect "several codes show their meaning" '1280 -- tone 1 relative level (dB)\n1281 -- tone 2 relative level (dB)\n1282 -- tone 3 relative level (dB)\n1283 -- tone 4 relative level (dB)\n1284 -- tone 5 relative level (dB)\n1285 -- tone 6 relative level (dB)\n1286 -- tone 7 relative level (dB)\n1287 -- tone 8 relative level (dB)\n1288 -- tone 9 relative level (dB)\n1289 -- tone 10 relative level (dB)' step one.tdf 128
# Items are whole words, quoted for the shell unless the user opened a quote; case is ignored.
expect "menu items" 'Saw\\ Tooth\nSine\nSquare\nStereo\nSweep\\ \\(Exponential\\)\nSweep\\ \\(Linear\\)\nSweep\\ \\(Log\\)' menu one.tdf Mono S
expect "a quoted menu item" 'Sweep (Exponential)\nSweep (Linear)\nSweep (Log)' menu one.tdf '"Sweep'
expect "an escaped menu item" 'Constant\\ \\(Continuous\\)\nConstant\\ \\(Specified\\ Duration\\)' menu one.tdf 'Constant\ ('
expect "items ignore case" 'Pink Noise' menu one.tdf "'pink"
expect "tone counts are whole" 'Number\\ of\\ Tones/1\nNumber\\ of\\ Tones/10\nNumber\\ of\\ Tones/11\nNumber\\ of\\ Tones/12\nNumber\\ of\\ Tones/13\nNumber\\ of\\ Tones/14\nNumber\\ of\\ Tones/15\nNumber\\ of\\ Tones/16' menu one.tdf "number of tones/1"
expect "--menu's items" 'Number of Tones/16' play --menu '"Number of Tones/16'
expect "--set's codes" '1536=' render out.wav --set 153
expect "--set's several codes" '1280 -- tone 1 relative level (dB)\n1281 -- tone 2 relative level (dB)\n1282 -- tone 3 relative level (dB)\n1283 -- tone 4 relative level (dB)\n1284 -- tone 5 relative level (dB)\n1285 -- tone 6 relative level (dB)\n1286 -- tone 7 relative level (dB)\n1287 -- tone 8 relative level (dB)\n1288 -- tone 9 relative level (dB)\n1289 -- tone 10 relative level (dB)' show --set 128
# Words joined by "=", which bash hands over split.
expect "files after --seconds=S" 'sound.wav' render one.tdf --seconds=3 so
expect "files after --set CODE=TEXT" 'one.tdf' play --set 256=440 o
expect "files after --set=CODE=TEXT" 'one.tdf' show --set=256=440 o
expect "types after --type=" 'flac' render one.tdf - --type=f
expect "nothing for --seconds=" '' render one.tdf out.wav --seconds=
expect "nothing for a value after CODE=" '' render out.wav --set 256=4
expect "nothing right after CODE=" '' render out.wav --set 256=
expect "codes after --set=" '1536=' render out.wav --set=153
expect "items after --menu=" 'Sweep (Exponential)\nSweep (Linear)\nSweep (Log)' play '--menu="Sweep'
expect "help's commands" 'render' help r
expect "help names itself" 'help' help h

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
