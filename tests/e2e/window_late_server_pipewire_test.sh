#!/usr/bin/env bash
# window_late_server_test.sh on a private PipeWire stack. Argument 1: the build folder.
exec bash "$(dirname "$0")/window_late_server_test.sh" "${1:?usage: window_late_server_pipewire_test.sh BUILD_DIR}" pipewire
