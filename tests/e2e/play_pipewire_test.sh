#!/usr/bin/env bash
# play_test.sh on a private PipeWire stack. Argument 1: the build folder.
exec bash "$(dirname "$0")/play_test.sh" "${1:?usage: play_pipewire_test.sh BUILD_DIR}" pipewire
