#!/usr/bin/env bash
# window_recovery_test.sh on a private PipeWire stack. Argument 1: the build folder.
exec bash "$(dirname "$0")/window_recovery_test.sh" "${1:?usage: window_recovery_pipewire_test.sh BUILD_DIR}" pipewire
