#!/usr/bin/env bash
# End to end under a real window manager (openbox on a private Xvfb): the window's keys act after
# a menu was opened and closed. Each case starts the program afresh (output level -10 dB), opens
# a menu from the keyboard (Alt+letter, F10, a submenu by its access letter) or with the mouse,
# closes it with Escape (once per open menu, which leaves the menu bar holding the focus however
# the menu was opened), presses one key and checks its effect: a stream plays, the program ends,
# the level or the mute saved at the end changed, the dialog opened. No case may find the
# key claimed twice ("Ambiguous shortcut" on stderr).
# Argument 1: the build folder.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
app="$build/app/varnel-tone-generator"
grab="$build/app/vt-picture-tool"
probe="python3 $here/window_probe.py"

fail() { window_session_fail "$@"; }

# shellcheck source=tests/e2e/window_session.sh
source "$here/window_session.sh"
export XVFB_WM=openbox
window_session_start menu_keys || fail "no sound server or no X server with openbox"
export XDG_CONFIG_HOME="$work/config"
conf="$XDG_CONFIG_HOME/varnel-tone-generator/varnel-tone-generator.conf"
mkdir -p "$(dirname "$conf")"

# Every visible window; a case's popups are those not shown when it began.
visible() { xdotool search --onlyvisible --name '' 2>/dev/null | sort; }
# open_popups N: wait until N popups (menus) more than before the case are shown.
open_popups() {
  local i n
  for i in $(seq 1 60); do
    n=$(comm -13 <(echo "$base_windows") <(visible) | wc -l)
    [ "$n" -eq "$1" ] && return 0
    sleep 0.05
  done
  return 1
}
start_app() {
  printf '[output]\nlevel=-10\nmuted=false\n' >"$conf"
  "$app" >"$work/app.log" 2>&1 &
  app_pid=$!
  wid=$(timeout 15 xdotool search --sync --onlyvisible --name '^Varnel Tone Generator$' | head -n 1) ||
    fail "the window did not appear"
  xdotool windowactivate --sync "$wid" 2>/dev/null || true
  sleep 0.5
  base_windows=$(visible)
}
# Ends the program as logging out would, which saves its settings.
stop_app() {
  if [ -n "$app_pid" ]; then
    kill -TERM "$app_pid" 2>/dev/null || true
    wait "$app_pid" || true
    app_pid=
  fi
}
saved() { sed -n "s/^$1=//p" "$conf"; }

# How a menu is opened and closed: keys pressed one at a time, each waited for, as a person does.
open_and_close() {
  case "$1" in
    alt-f) xdotool key alt+f && open_popups 1 && xdotool key Escape && open_popups 0 ;;
    alt-v) xdotool key alt+v && open_popups 1 && xdotool key Escape && open_popups 0 ;;
    alt-h) xdotool key alt+h && open_popups 1 && xdotool key Escape && open_popups 0 ;;
    f10) xdotool key F10 && open_popups 1 && xdotool key Escape && open_popups 0 ;;
    device) # File > Output Device by its access letter, left with two Escapes
      xdotool key alt+f && open_popups 1 && xdotool key o && open_popups 2 &&
        xdotool key Escape && open_popups 1 && xdotool key Escape && open_popups 0 ;;
    mouse) # File clicked on the menu bar, closed with Escape
      "$grab" grab "$wid" "$work/shot.ppm" || return 1
      read -r x y < <($probe menu "$work/shot.ppm" 0) || return 1
      xdotool mousemove --window "$wid" "$x" "$y" click 1 && open_popups 1 &&
        xdotool key Escape && open_popups 0 ;;
    none) true ;;
  esac
}

# The effect a key should have had, waited for up to 3 s.
effect() {
  local i
  for i in $(seq 1 30); do
    case "$1" in
      playing) [ -n "$(pactl list sink-inputs short 2>/dev/null)" ] && return 0 ;;
      ended) kill -0 "$app_pid" 2>/dev/null || { wait "$app_pid" || true; app_pid=; return 0; } ;;
      open-dialog) xdotool search --onlyvisible --name '^Open Settings$' >/dev/null 2>&1 && return 0 ;;
      help-box) xdotool search --onlyvisible --name '^Varnel Tone Generator Help$' >/dev/null 2>&1 && return 0 ;;
      muted | level-up | level-down)
        sleep 0.3  # the command is done once the key is handled; the level is saved at the end
        stop_app
        case "$1" in
          muted) [ "$(saved muted)" = true ] ;;
          level-up) [ "$(saved level)" = -9 ] ;;
          level-down) [ "$(saved level)" = -11 ] ;;
        esac
        return ;;
    esac
    sleep 0.1
  done
  return 1
}

# menu opening | key | effect
cases="
none    ctrl+Prior  level-up
mouse   space       playing
alt-f   space       playing
alt-f   ctrl+q      ended
alt-f   ctrl+o      open-dialog
alt-v   ctrl+m      muted
alt-v   ctrl+Prior  level-up
f10     ctrl+Next   level-down
alt-h   F1          help-box
device  ctrl+q      ended
device  space       playing
"
failed=0
while read -r opening key expected; do
  [ -n "$opening" ] || continue
  start_app
  started=$(date +%s%N)
  if ! open_and_close "$opening"; then
    echo "  $opening: the menu did not open and close as asked" >&2
    failed=1
  elif ! { xdotool key "$key" && effect "$expected"; }; then
    echo "FAILED: $opening, then $key: not $expected" >&2
    failed=1
  elif grep -q 'Ambiguous shortcut' "$work/app.log"; then
    echo "FAILED: $opening, then $key: the key has two owners" >&2
    failed=1
  else
    echo "ok: $opening, then $key: $expected ($((($(date +%s%N) - started) / 1000000)) ms)"
  fi
  grep -h 'Ambiguous shortcut' "$work/app.log" | sed 's/^/  app: /' >&2 || true
  # Whatever the key opened goes with the program.
  stop_app
  pactl list sink-inputs short 2>/dev/null | grep -q . && sleep 0.5
done <<<"$cases"
[ "$failed" -eq 0 ] || exit 1
echo "menu_keys_test: all checks passed"
