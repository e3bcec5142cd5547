# A private PipeWire stack for end-to-end tests and measurements: pipewire, wireplumber and
# pipewire-pulse (which answers the PulseAudio protocol) on a private session D-Bus, in temporary
# folders of their own (XDG_RUNTIME_DIR, HOME, XDG_CONFIG_HOME, XDG_STATE_HOME), so that parallel
# runs never meet. Source this file, then:
#   pipewire_start           start the stack with two null sinks, "Speakers" (sink name speakers,
#                            the default) and "Headphones" (headphones), and wait until the PulseAudio
#                            side lists both; exports the variables clients need. Registers
#                            pipewire_stop on EXIT.
#   pipewire_kill_core       SIGKILL the pipewire daemon (pipewire-pulse loses it and exits too)
#   pipewire_restart         start pipewire, wireplumber and pipewire-pulse again after a kill
#   pipewire_alsa_default    make PipeWire's own ALSA device ALSA's default for this stack's clients
#                            (a ~/.asoundrc in the private HOME, naming the plugin scripts/deps.sh
#                            unpacked), as on a desktop with pipewire-alsa; 1 when it is not there
#   pipewire_stop            stop everything and remove the folders (safe to call twice)
# Variables set: PW_DIR, PW_PID, WP_PID, PWP_PID, DBUS_PID, XDG_RUNTIME_DIR, HOME, PULSE_SERVER,
# PULSE_CLIENTCONFIG, DBUS_SESSION_BUS_ADDRESS.

# The daemons read their configuration from the stack's own folder, whatever XDG_CONFIG_HOME the
# test gave its clients meanwhile.
_pw_launch() {
  XDG_CONFIG_HOME="$PW_DIR/config" pipewire >"$PW_DIR/pipewire.log" 2>&1 &
  PW_PID=$!
  local i
  for i in $(seq 1 50); do
    [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break
    sleep 0.1
  done
  XDG_CONFIG_HOME="$PW_DIR/config" wireplumber >"$PW_DIR/wireplumber.log" 2>&1 &
  WP_PID=$!
  XDG_CONFIG_HOME="$PW_DIR/config" pipewire-pulse >"$PW_DIR/pipewire-pulse.log" 2>&1 &
  PWP_PID=$!
  for i in $(seq 1 100); do
    if pactl list short sinks 2>/dev/null | grep -q headphones && pactl info 2>/dev/null | grep -q 'Default Sink: speakers'; then
      return 0
    fi
    sleep 0.1
  done
  echo "pipewire_daemon: the stack did not start" >&2
  tail -n 20 "$PW_DIR"/*.log >&2
  return 1
}

pipewire_start() {
  PW_DIR=$(mktemp -d /tmp/vt-pipewire.XXXXXX) || return 1
  mkdir -p "$PW_DIR/run" "$PW_DIR/home" "$PW_DIR/config/pipewire/pipewire.conf.d" "$PW_DIR/state"
  chmod 700 "$PW_DIR/run"
  export XDG_RUNTIME_DIR="$PW_DIR/run"
  export HOME="$PW_DIR/home"
  export XDG_CONFIG_HOME="$PW_DIR/config"
  export XDG_STATE_HOME="$PW_DIR/state"
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  # pactl and parec must never start a PulseAudio daemon of their own while pipewire-pulse is down.
  printf 'autospawn = no\n' >"$PW_DIR/client.conf"
  export PULSE_CLIENTCONFIG="$PW_DIR/client.conf"
  # No real devices, no Bluetooth, no camera: only the two null sinks below.
  export PIPEWIRE_DEBUG=1 WIREPLUMBER_DEBUG=1
  export DISABLE_RTKIT=1
  # The program's own rate, so that a recording compares frame for frame.
  cat >"$PW_DIR/config/pipewire/pipewire.conf.d/10-null-sinks.conf" <<'CONF'
context.properties = { default.clock.rate = 44100 }
context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = speakers node.description = "Speakers"
             media.class = Audio/Sink audio.position = [ FL FR ] audio.rate = 44100 priority.session = 2000 priority.driver = 2000 } }
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = headphones node.description = "Headphones"
             media.class = Audio/Sink audio.position = [ FL FR ] audio.rate = 44100 priority.session = 1000 priority.driver = 1000 } }
]
CONF
  mkdir -p "$PW_DIR/config/wireplumber/main.lua.d" "$PW_DIR/config/wireplumber/bluetooth.lua.d"
  printf 'alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n' \
    >"$PW_DIR/config/wireplumber/main.lua.d/90-vt-no-devices.lua"
  printf 'bluez_monitor.enabled = false\n' >"$PW_DIR/config/wireplumber/bluetooth.lua.d/90-vt-no-bluetooth.lua"
  dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 \
    3>"$PW_DIR/dbus.address" 4>"$PW_DIR/dbus.pid" || return 1
  export DBUS_SESSION_BUS_ADDRESS
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$PW_DIR/dbus.address")
  DBUS_PID=$(head -n 1 "$PW_DIR/dbus.pid")
  trap pipewire_stop EXIT
  _pw_launch
}

pipewire_kill_core() {
  kill -KILL "$PW_PID" 2>/dev/null
  wait "$PW_PID" 2>/dev/null
  kill "$WP_PID" "$PWP_PID" 2>/dev/null
  wait "$WP_PID" "$PWP_PID" 2>/dev/null
}

pipewire_restart() { _pw_launch; }

pipewire_alsa_default() {
  local root=/usr/local/lib/varnel-tone-tests/pipewire-alsa pcm ctl
  pcm=$(find "$root/usr/lib" -name libasound_module_pcm_pipewire.so 2>/dev/null | head -n 1)
  ctl=$(find "$root/usr/lib" -name libasound_module_ctl_pipewire.so 2>/dev/null | head -n 1)
  [ -n "$pcm" ] && [ -n "$ctl" ] || return 1
  {
    printf 'pcm_type.pipewire { lib "%s" }\nctl_type.pipewire { lib "%s" }\n' "$pcm" "$ctl"
    cat "$root/usr/share/alsa/alsa.conf.d/50-pipewire.conf" "$root/usr/share/alsa/alsa.conf.d/99-pipewire-default.conf"
  } >"$HOME/.asoundrc"
}

pipewire_stop() {
  local p
  for p in ${PWP_PID:-} ${WP_PID:-} ${PW_PID:-}; do
    kill "$p" 2>/dev/null
  done
  for p in ${PWP_PID:-} ${WP_PID:-} ${PW_PID:-}; do
    wait "$p" 2>/dev/null
  done
  PW_PID= WP_PID= PWP_PID=
  if [ -n "${DBUS_PID:-}" ]; then
    kill "$DBUS_PID" 2>/dev/null
    DBUS_PID=
  fi
  if [ -n "${PW_DIR:-}" ]; then
    rm -rf "$PW_DIR"
    PW_DIR=
  fi
}
