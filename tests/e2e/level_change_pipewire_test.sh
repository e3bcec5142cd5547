#!/usr/bin/env bash
# level_change_test.sh on a private PipeWire stack. Argument 1: the build folder.
exec bash "$(dirname "$0")/level_change_test.sh" "${1:?usage: level_change_pipewire_test.sh BUILD_DIR}" pipewire
