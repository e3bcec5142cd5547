# A private sound server for end-to-end tests and measurements. Source this file, then:
#   pulse_start            start a PulseAudio daemon of our own (temporary XDG_RUNTIME_DIR and
#                          HOME, unix socket only, no autospawn) and wait until it takes clients;
#                          exports the variables clients need. Registers pulse_stop on EXIT.
#   pulse_pipe_sink FIFO   add a sink that writes everything played, silence included, into FIFO
#                          at the real pace (s16le, 44100 Hz, 2 channels) and make it the default
#   pulse_freeze / pulse_thaw   stop and continue the daemon (SIGSTOP / SIGCONT)
#   pulse_launch MODULE    start the daemon again in the same folders (after a kill), with the
#                          one sink module MODULE, and wait until it takes clients
#   pulse_stop             stop the daemon and remove its folders (safe to call twice)
# Variables set: PULSE_PID, PULSE_DIR, XDG_RUNTIME_DIR, HOME, PULSE_SERVER, PULSE_CLIENTCONFIG.

pulse_start() {
  PULSE_DIR=$(mktemp -d /tmp/vt-pulse.XXXXXX) || return 1
  mkdir -p "$PULSE_DIR/run" "$PULSE_DIR/home"
  chmod 700 "$PULSE_DIR/run"
  export XDG_RUNTIME_DIR="$PULSE_DIR/run"
  export HOME="$PULSE_DIR/home"
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  printf 'autospawn = no\n' >"$PULSE_DIR/client.conf"
  export PULSE_CLIENTCONFIG="$PULSE_DIR/client.conf"
  trap pulse_stop EXIT
  pulse_launch "module-null-sink sink_name=idle"
}

pulse_launch() {
  # -n: no default script, so nothing but what we load (no network protocols, no real devices).
  pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disallow-exit \
    --log-target=file:"$PULSE_DIR/daemon.log" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse/native" \
    -L "$1" >/dev/null 2>&1 &
  PULSE_PID=$!
  local i
  for i in $(seq 1 100); do
    if pactl info >/dev/null 2>&1; then
      return 0
    fi
    if ! kill -0 "$PULSE_PID" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  echo "pulse_daemon: the sound server did not start" >&2
  cat "$PULSE_DIR/daemon.log" >&2 2>/dev/null
  return 1
}

pulse_pipe_sink() {
  local fifo=$1
  pactl load-module module-pipe-sink file="$fifo" sink_name=capture format=s16le rate=44100 channels=2 \
    use_system_clock_for_timing=yes >/dev/null || return 1
  pactl set-default-sink capture
}

pulse_freeze() { kill -STOP "$PULSE_PID" 2>/dev/null; }
pulse_thaw() { kill -CONT "$PULSE_PID" 2>/dev/null; }

pulse_stop() {
  if [ -n "${PULSE_PID:-}" ]; then
    kill -CONT "$PULSE_PID" 2>/dev/null
    kill "$PULSE_PID" 2>/dev/null
    local i
    for i in $(seq 1 30); do
      kill -0 "$PULSE_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$PULSE_PID" 2>/dev/null
    wait "$PULSE_PID" 2>/dev/null
    PULSE_PID=
  fi
  if [ -n "${PULSE_DIR:-}" ]; then
    rm -rf "$PULSE_DIR"
    PULSE_DIR=
  fi
}
