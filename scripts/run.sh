#!/usr/bin/env bash
# Builds the programs and starts the window, varnel-tone-generator. Without a display there is no
# window to show: it says so and points to the command-line player instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/deps.sh build
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  settings="${XDG_CONFIG_HOME:-$HOME/.config}/varnel-tone-generator/Current.tdf"
  # play refuses a FILE that does not exist; without one it plays the defaults.
  play="build/cli/varnel-tone play"
  [ -f "$settings" ] && play+=" \"$settings\""
  echo "No display (DISPLAY and WAYLAND_DISPLAY are empty), so no window: to hear the settings, run $play"
  exit 0
fi
exec build/app/varnel-tone-generator
