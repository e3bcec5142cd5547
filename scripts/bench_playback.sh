#!/usr/bin/env bash
# Runs the player's benchmarks (bench/player_bench.cpp) against a private sound server.
# Usage: scripts/bench_playback.sh [BUILD_DIR] [extra vt_bench arguments...]
# Shorter runs: VT_BENCH_RESTARTS, VT_BENCH_STOPS, VT_BENCH_CPU_SECONDS.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
# shellcheck source=../tests/e2e/pulse_daemon.sh
source "$root/tests/e2e/pulse_daemon.sh"
pulse_start || exit 1
export VT_PULSE_PID=$PULSE_PID
"$build/bench/vt_bench" --benchmark_filter='^Player' "$@"
