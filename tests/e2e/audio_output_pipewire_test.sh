#!/usr/bin/env bash
# audio_output_test.sh on a private PipeWire stack. Argument 1: the build folder.
exec bash "$(dirname "$0")/audio_output_test.sh" "${1:?usage: audio_output_pipewire_test.sh BUILD_DIR}" pipewire
