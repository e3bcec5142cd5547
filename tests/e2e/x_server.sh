# A private X server for end-to-end tests and measurements. Source this file, then:
#   xvfb_start   start Xvfb (1024x768, 24 bits, or the screen XVFB_SCREEN names, e.g. 2048x1536x24; no TCP, no reset when the last client goes:
#                a new client could otherwise find it mid-reset) on a free display number; wait until
#                it answers; exports DISPLAY and sets XVFB_PID
#                With XVFB_WM=openbox (or xfwm4, or any window manager that takes --sm-disable
#                and sets _NET_SUPPORTING_WM_CHECK) that window manager runs on the display too,
#                with its own temporary HOME and XDG folders; xvfb_start returns once it manages
#                the screen and sets WM_PID. Titles, focus and frames are then the window
#                manager's, as on a desktop.
#   xvfb_stop    stop it and the window manager (safe to call twice)
# Display numbers are drawn at random from 100 to 899 and checked by connecting, because another
# server may hold a number whose lock file this process cannot see (a separate /tmp).

xvfb_start() {
  local attempt n i
  for attempt in 1 2 3 4 5; do
    n=$((100 + RANDOM % 800))
    [ -e "/tmp/.X$n-lock" ] && continue
    DISPLAY=:$n xdotool getdisplaygeometry >/dev/null 2>&1 && continue
    Xvfb ":$n" -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset >/dev/null 2>&1 &
    XVFB_PID=$!
    for i in $(seq 1 100); do
      if ! kill -0 "$XVFB_PID" 2>/dev/null; then
        break
      fi
      if DISPLAY=:$n xdotool getdisplaygeometry >/dev/null 2>&1; then
        export DISPLAY=:$n
        [ -z "${XVFB_WM:-}" ] && return 0
        wm_start && return 0
        xvfb_stop
        return 1
      fi
      sleep 0.05
    done
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
  done
  echo "x_server: no X server could be started" >&2
  return 1
}

wm_start() {
  WM_DIR=$(mktemp -d /tmp/vt-wm.XXXXXX) || return 1
  mkdir -p "$WM_DIR/home" "$WM_DIR/config" "$WM_DIR/cache" "$WM_DIR/data"
  HOME="$WM_DIR/home" XDG_CONFIG_HOME="$WM_DIR/config" XDG_CACHE_HOME="$WM_DIR/cache" \
    XDG_DATA_HOME="$WM_DIR/data" "$XVFB_WM" --sm-disable >"$WM_DIR/wm.log" 2>&1 &
  WM_PID=$!
  local i
  for i in $(seq 1 100); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      return 0
    fi
    kill -0 "$WM_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "x_server: the window manager $XVFB_WM did not start" >&2
  cat "$WM_DIR/wm.log" >&2 2>/dev/null
  return 1
}

xvfb_stop() {
  if [ -n "${WM_PID:-}" ]; then
    kill "$WM_PID" 2>/dev/null
    wait "$WM_PID" 2>/dev/null
    WM_PID=
  fi
  if [ -n "${WM_DIR:-}" ]; then
    rm -rf "$WM_DIR"
    WM_DIR=
  fi
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
  fi
}
