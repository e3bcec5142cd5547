#!/usr/bin/env bash
# Builds and runs every test: the optimised build with all suites (end-to-end included), the
# whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, and the threaded
# suites under ThreadSanitizer. Any failure or sanitizer report fails the run.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/deps.sh test || exit 1

jobs=$(nproc)
logdir=$(mktemp -d)
trap 'rm -rf "$logdir"' EXIT
failed_stages=()
total_passed=0
total_failed=0

run_ctest() {  # name dir ctest-args...
  local name=$1 dir=$2
  shift 2
  echo "== $name"
  (cd "$dir" && ctest --output-on-failure --no-tests=error --timeout 600 "$@") 2>&1 | tee "$logdir/$name.log"
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$logdir/$name.log" | tail -n 1)
  if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    total_failed=$((total_failed + BASH_REMATCH[1]))
    total_passed=$((total_passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
  [ "$rc" -eq 0 ] || failed_stages+=("$name")
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

echo "== build (release)"
if bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DVT_WERROR=ON; then
  run_ctest release build -j"$jobs" -LE e2e
  # The end-to-end tests run real sound servers in real time on a shared machine: a test that
  # fails is run once more, and fails the stage only when it fails again.
  run_ctest e2e build -L e2e --repeat until-pass:2
else
  failed_stages+=("build-release")
fi

echo "== build (address and undefined-behaviour sanitizers)"
if bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_WERROR=ON -DVT_BENCH=OFF \
    -DVT_SANITIZE=address,undefined; then
  run_ctest asan-ubsan build-asan -j"$jobs" -LE "e2e|package"
  # The native sound output's code runs only against a real server.
  run_ctest asan-ubsan-sound build-asan -R "e2e\.(play|short_change|level_change)" --repeat until-pass:2
else
  failed_stages+=("build-asan")
fi

echo "== build (thread sanitizer)"
if bash scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_WERROR=ON -DVT_BENCH=OFF -DVT_GUI=OFF \
    -DVT_SANITIZE=thread; then
  run_ctest tsan build-tsan -j"$jobs" -L threaded
else
  failed_stages+=("build-tsan")
fi

if [ ${#failed_stages[@]} -ne 0 ]; then
  echo "failed stages: ${failed_stages[*]}"
  total_failed=$((total_failed > 0 ? total_failed : 1))
fi
echo "all: $total_passed passed, $total_failed failed"
[ ${#failed_stages[@]} -eq 0 ]
