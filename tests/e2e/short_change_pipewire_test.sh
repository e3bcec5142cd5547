#!/usr/bin/env bash
# short_change_test.sh on a private PipeWire stack. Argument 1: the build folder.
exec bash "$(dirname "$0")/short_change_test.sh" "${1:?usage: short_change_pipewire_test.sh BUILD_DIR}" pipewire
