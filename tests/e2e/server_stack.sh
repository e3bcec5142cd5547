# One face for the two private sound servers of the end-to-end tests (pulse_daemon.sh and
# pipewire_daemon.sh). Source this file, then:
#   stack_start pulse|pipewire   start the server; STACK_DIR is a private folder for the test's files.
#                                On pulse the default sink is a null sink "Speakers" (speakers) and a
#                                second one is "Headphones" (headphones), as on pipewire.
#   stack_record FILE            record the default sink, at the real pace, s16le 44100 Hz stereo,
#                                into FILE until the stack stops
#   stack_kill                   SIGKILL the server (its core, on pipewire)
#   stack_restart                start it again after stack_kill
#   stack_stop                   stop everything (registered on EXIT by stack_start)
here_stack=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=pulse_daemon.sh
source "$here_stack/pulse_daemon.sh"
# shellcheck source=pipewire_daemon.sh
source "$here_stack/pipewire_daemon.sh"

STACK=
STACK_RECORDER=
STACK_FIFO_READER=

stack_start() {
  STACK=$1
  case "$STACK" in
    pulse)
      pulse_start || return 1
      STACK_DIR=$PULSE_DIR
      pactl load-module module-null-sink sink_name=speakers sink_properties=device.description=Speakers >/dev/null &&
        pactl load-module module-null-sink sink_name=headphones sink_properties=device.description=Headphones \
          >/dev/null && pactl set-default-sink speakers || return 1
      ;;
    pipewire)
      pipewire_start || return 1
      STACK_DIR=$PW_DIR
      ;;
    *)
      echo "stack_start: pulse or pipewire" >&2
      return 1
      ;;
  esac
  trap stack_stop EXIT
}

stack_record() {
  local file=$1
  if [ "$STACK" = pulse ]; then
    # A pipe sink paced by the system clock records every frame, silence included.
    mkfifo "$STACK_DIR/sink.fifo"
    cat "$STACK_DIR/sink.fifo" >"$file" &
    STACK_FIFO_READER=$!
    pulse_pipe_sink "$STACK_DIR/sink.fifo"
  else
    parec -d speakers.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 >"$file" &
    STACK_RECORDER=$!
    sleep 0.5
  fi
}

stack_kill() {
  if [ "$STACK" = pulse ]; then
    kill -KILL "$PULSE_PID"
    wait "$PULSE_PID" 2>/dev/null
  else
    pipewire_kill_core
  fi
}

stack_restart() {
  if [ "$STACK" = pulse ]; then
    pulse_launch "module-null-sink sink_name=speakers sink_properties=device.description=Speakers"
  else
    pipewire_restart
  fi
}

stack_stop() {
  [ -n "$STACK_RECORDER" ] && kill "$STACK_RECORDER" 2>/dev/null
  [ -n "$STACK_FIFO_READER" ] && kill "$STACK_FIFO_READER" 2>/dev/null
  STACK_RECORDER= STACK_FIFO_READER=
  if [ "$STACK" = pulse ]; then
    pulse_stop
  elif [ "$STACK" = pipewire ]; then
    pipewire_stop
  fi
}
