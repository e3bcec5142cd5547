#!/usr/bin/env bash
# Configures and builds one build folder. Usage: scripts/build.sh DIR [cmake options...]
# Quick when nothing changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$dir" "$@" >/dev/null
else
  cmake -S "$root" -B "$dir" "$@" >/dev/null 2>&1 || cmake -S "$root" -B "$dir" "$@"
fi
# The build's own status decides (the filter finding nothing to print is no failure).
status=0
cmake --build "$dir" -j"$(nproc)" 2>&1 |
  { grep -v -E '^\[ *[0-9]+%\]|^-- |Automatic MOC|Automatic RCC|^Consolidate compiler' || true; } || status=$?
exit "$status"
