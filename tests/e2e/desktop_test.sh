#!/usr/bin/env bash
# End to end under a real window manager (openbox on a private Xvfb, at twice the scale so that
# text can be read back from the screen), with a stereo log sweep loaded: End from no current row
# reaches the last row; the value dialog shows its whole label inside (read from the screen with
# tesseract) and lies clear of the row it edits, frame included; Play of the sweep, whose status
# text is long, leaves the window's width alone; the window cannot be shrunk below the toolbar,
# three rows and the status line; Ctrl+Q while the sweep plays ends the program within 2 s with
# Current.tdf and the window's settings saved. Last, a start with a dark palette (qt6ct's "darker"
# scheme, at the usual scale) leaves window-dark.png in the build folder; and a copy installed
# under a temporary prefix names, in its Quick Start Guide, the README installed there, on a line
# of its own.
# Argument 1: the build folder.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
app="$build/app/varnel-tone-generator"
tool="$build/cli/varnel-tone"
grab="$build/app/vt-picture-tool"
probe="python3 $here/window_probe.py"

prefix=
fail() { window_session_fail "$@"; }

# shellcheck source=tests/e2e/window_session.sh
source "$here/window_session.sh"
window_session_on_stop 'rm -rf ${prefix:+"$prefix"}'
export XVFB_SCREEN=2048x1536x24 XVFB_WM=openbox
window_session_start desktop || fail "no sound server or no X server with openbox"
export QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2
export XDG_CONFIG_HOME="$work/config"
settings="$XDG_CONFIG_HOME/varnel-tone-generator/Current.tdf"
mkdir -p "$(dirname "$settings")"
"$tool" menu "$settings" "Sweep (Log)" Stereo >/dev/null
"$tool" set "$settings" 1536 20000 >/dev/null  # a 20 s sweep, playing through every check

start_app() {
  "$app" >"$work/app.log" 2>&1 &
  app_pid=$!
  wid=$(timeout 15 xdotool search --sync --onlyvisible --name '^Varnel Tone Generator$' | head -n 1) ||
    fail "the window did not appear"
  sleep 1
}
stop_app() {
  kill -TERM "$app_pid"
  wait "$app_pid" || fail "the program ended with $? after SIGTERM"
  app_pid=
}
width() { xdotool getwindowgeometry --shell "$wid" | sed -n 's/^WIDTH=//p'; }
height() { xdotool getwindowgeometry --shell "$wid" | sed -n 's/^HEIGHT=//p'; }
# Space, and the sound server plays a stream of ours within a few seconds. On a machine loaded by
# others the sound may fail to start ("Sound Play Error"): the box is closed and Space pressed
# again, three times at most.
press_play() {
  local attempt i
  for attempt in 1 2 3; do
    xdotool windowactivate --sync "$wid" 2>/dev/null || true
    xdotool key space
    for i in $(seq 1 100); do
      [ -n "$(pactl list sink-inputs short 2>/dev/null)" ] && return 0
      if xdotool search --onlyvisible --name '^Sound Play Error$' >/dev/null 2>&1; then
        echo "  the program could not start playback (attempt $attempt)" >&2
        xdotool key Return
        sleep 1
        break
      fi
      sleep 0.1
    done
  done
  return 1
}
abs_y() { xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p'; }
# The dialog named $1 (a regular expression of its title), waited for.
dialog() { timeout 10 xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
# Top and bottom of a window's frame on the screen: its own area and the window manager's edges.
frame_span() {
  local y h extents top bottom
  y=$(abs_y "$1")
  h=$(xwininfo -id "$1" | sed -n 's/.*Height: *//p')
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.* = //p')
  top=$(echo "$extents" | cut -d, -f3 | tr -d ' ')
  bottom=$(echo "$extents" | cut -d, -f4 | tr -d ' ')
  [ -n "$top" ] || fail "the window manager gave no frame extents"
  echo "$((y - top)) $((y + h + bottom))"
}

start_app
xdotool windowactivate --sync "$wid" 2>/dev/null || true
w0=$(width)
echo "ok: the window opens ${w0} pixels wide"

echo "End from no current row"
xdotool key End
sleep 0.5
"$grab" grab "$wid" "$work/shot.ppm" || fail "no screenshot"
read -r row_top row_bottom < <($probe selected-row "$work/shot.ppm") || fail "End selected no row"
xdotool key Return
did=$(dialog '^Sine Duration$') || fail "End did not reach the last row (Sine Duration)"
echo "ok: End from no current row edits the last row"

echo "The dialog lies clear of the row it edits"
list_y=$(abs_y "$wid")
read -r frame_top frame_bottom < <(frame_span "$did")
row_top=$((list_y + row_top))
row_bottom=$((list_y + row_bottom))
echo "  row $row_top-$row_bottom, dialog frame $frame_top-$frame_bottom"
[ "$frame_top" -gt "$row_bottom" ] || [ "$frame_bottom" -lt "$row_top" ] || fail "the dialog covers the row"
echo "ok: the dialog's frame is clear of the row"
xdotool key Escape
sleep 0.5

echo "The whole label inside the dialog"
xdotool key Home Return
did=$(dialog '^Sine 1 Start Left Frequency$') || fail "Home did not reach the first row"
sleep 0.5
"$grab" grab "$did" "$work/dialog.png" || fail "no picture of the dialog"
text=$(tesseract "$work/dialog.png" - --psm 6 2>/dev/null | tr -s ' \n' '  ')
echo "  read: $text"
case "$text" in
  *"Sine 1 Start Left Frequency"*) echo "ok: the label reads whole" ;;
  *) fail "the label does not read \"Sine 1 Start Left Frequency\"" ;;
esac
xdotool key Escape
sleep 0.5

echo "Play of a stereo sweep leaves the width alone"
press_play || fail "Space did not play"
sleep 1
w1=$(width)
echo "  width before Play $w0, while playing $w1"
[ "$w1" -eq "$w0" ] || fail "the status line changed the window's width"
xdotool key space
echo "ok: the width stays while the sweep plays"

echo "The smallest window"
xdotool windowsize --sync "$wid" 100 60 2>/dev/null || xdotool windowsize "$wid" 100 60
sleep 1
w_min=$(width)
h_min=$(height)
echo "  asked for 100x60, got ${w_min}x${h_min}"
"$grab" grab "$wid" "$work/small.ppm" || fail "no screenshot of the smallest window"
read -r rows status < <($probe small "$work/small.ppm") || fail "the smallest window shows no list"
echo "  it shows $rows rows and a status line $status pixels high"
[ "$rows" -ge 3 ] && [ "$status" -gt 10 ] || fail "the window shrank below toolbar, three rows and status"
echo "ok: the window keeps its smallest size"
xdotool windowsize "$wid" 960 1200
sleep 0.5
stop_app

echo "Ctrl+Q while playing ends the program with its settings saved"
conf="$XDG_CONFIG_HOME/varnel-tone-generator/varnel-tone-generator.conf"
rm -f "$conf"
before=$(md5sum <"$settings")
start_app
xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool key Home ctrl+Up  # a change that only the save at the end writes
press_play || fail "Space did not play"
sleep 1
# A generous bound for a loaded machine; README gives the measured figures.
ms=$(python3 "$here/key_to_end.py" "$app_pid" ctrl+q 2) || fail "the program still runs 2 s after Ctrl+Q"
wait "$app_pid" || fail "the program ended with $? after Ctrl+Q"
app_pid=
[ "$(stat -c %s "$settings")" = 536 ] || fail "Current.tdf is not 536 bytes after Ctrl+Q"
[ "$(md5sum <"$settings")" != "$before" ] || fail "the change made while playing was not saved"
grep -q '^geometry=' "$conf" && grep -q '^level=' "$conf" || fail "the window's settings were not saved whole"
echo "ok: ended $ms ms after Ctrl+Q while playing, Current.tdf and the window's settings saved"

echo "A dark palette"
mkdir -p "$XDG_CONFIG_HOME/qt6ct"
printf '[Appearance]\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\ncustom_palette=true\nstyle=Fusion\n' \
  >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf"
QT_SCALE_FACTOR=1 QT_QPA_PLATFORMTHEME=qt6ct start_app
xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool key Home
press_play || fail "Space did not play with the dark palette"
sleep 1.5
"$grab" grab "$wid" "$build/window-dark.png" || fail "no dark screenshot"
xdotool key space
stop_app
echo "The Quick Start Guide names the manual where the program is installed"
# A prefix as short as /usr/local or ~/.local: a message box wraps a line longer than about 70
# characters at a slash.
prefix=$(mktemp -d /tmp/vtp.XXXX)
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cannot install into $prefix"
app="$prefix/bin/varnel-tone-generator"
start_app
xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool key F1
bid=$(dialog '^Varnel Tone Generator Help$') || fail "F1 opened no Quick Start Guide"
sleep 0.5
"$grab" grab "$bid" "$work/help.png" || fail "no picture of the Quick Start Guide"
tesseract "$work/help.png" - --psm 6 2>/dev/null >"$work/help.txt"
grep -E '^/tmp/vtp\..{4}/share/doc/varnel-tone-generator/README\.md\.$' "$work/help.txt" ||
  { sed 's/^/  read: /' "$work/help.txt"; fail "the guide does not name the installed README whole on one line"; }
grep -E '^Manual pages: man varnel-tone-generator, man varnel-tone$' "$work/help.txt" ||
  fail "the guide's manual pages line is not whole"
! grep -q 'Windows' "$work/help.txt" || fail "the guide speaks of another system's version"
xdotool key Return
stop_app
echo "desktop_test: all checks passed"
