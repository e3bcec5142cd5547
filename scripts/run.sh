#!/usr/bin/env bash
# Builds the programs and runs the main job: renders the current settings to a sound file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/deps.sh build
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
settings="${XDG_CONFIG_HOME:-$HOME/.config}/varnel-tone-generator/Current.tdf"
out="$root/current.wav"
build/cli/varnel-tone render "$settings" "$out" --seconds 5
echo "Rendered $settings to $out"
