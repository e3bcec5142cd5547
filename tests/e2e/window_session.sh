# The start the scripts that drive the window program share: a private sound server
# (server_stack.sh), a private X server (x_server.sh, as XVFB_SCREEN and XVFB_WM say) and a work
# folder inside the sound server's own, all stopped and removed when the script ends, together
# with the window program if it still runs. Source this file, then:
#   window_session_start NAME [pulse|pipewire]   start both servers (pulse by default); `work` is a
#                                                new folder NAME; exports QT_QPA_PLATFORM=xcb;
#                                                1 when a server did not start
#   window_session_launch BUILD                  start BUILD's window program (its output in
#                                                $work/app.log, its process in app_pid), wait for
#                                                its window (wid) and take its picture
#                                                ($work/shot.ppm)
#   app_pid=PID                                  the window program's process while one runs
#   window_session_on_stop COMMAND               one more thing to do at the end (done first)
#   window_session_saved FILE WAVEFORM HZ        true when FILE is a whole settings record of that
#                                                waveform with its first frequency HZ (to 0.01 Hz)
#   window_session_fail TEXT...                  says FAILED: TEXT and the window program's output
#                                                on stderr, and ends the script with status 1
here_session=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=server_stack.sh
source "$here_session/server_stack.sh"
# shellcheck source=x_server.sh
source "$here_session/x_server.sh"

app_pid=
work=
_session_on_stop=

window_session_on_stop() { _session_on_stop=$1; }

window_session_fail() {
  echo "FAILED: $*" >&2
  [ -n "$work" ] && [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log" >&2
  exit 1
}

window_session_saved() {
  python3 - "$@" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
waveform, freq = data[2], struct.unpack_from("<d", data, 8)[0]
print("ok: saved waveform %d, first frequency %.2f Hz" % (waveform, freq))
sys.exit(0 if len(data) == 536 and waveform == int(sys.argv[2]) and abs(freq - float(sys.argv[3])) < 0.01 else 1)
PY
}

window_session_stop() {
  set +e  # everything here is best effort
  [ -n "$_session_on_stop" ] && eval "$_session_on_stop"
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  app_pid=
  xvfb_stop
  stack_stop
}

window_session_launch() {
  "$1/app/varnel-tone-generator" >"$work/app.log" 2>&1 &
  app_pid=$!
  wid=$(timeout 15 xdotool search --sync --onlyvisible --name '^Varnel Tone Generator$' | head -n 1)
  sleep 0.5
  "$1/app/vt-picture-tool" grab "$wid" "$work/shot.ppm"
}

window_session_start() {
  stack_start "${2:-pulse}" || return 1
  trap window_session_stop EXIT
  work="$STACK_DIR/$1"
  mkdir -p "$work"
  xvfb_start || return 1
  export QT_QPA_PLATFORM=xcb
}
