# A private X server for end-to-end tests and measurements. Source this file, then:
#   xvfb_start   start Xvfb (1024x768, 24 bits, or the screen XVFB_SCREEN names, e.g. 2048x1536x24; no TCP, no reset when the last client goes:
#                a new client could otherwise find it mid-reset) on a free display number; wait until
#                it answers; exports DISPLAY and sets XVFB_PID
#   xvfb_stop    stop it (safe to call twice)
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
        return 0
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

xvfb_stop() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
  fi
}
