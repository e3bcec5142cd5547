#!/usr/bin/env bash
# The window's keys after a menu was closed with Escape (the app test
# MainWindowTest.KeysActAfterAMenuWasClosedWithEscape), in process under Qt's Wayland platform on a
# headless weston of its own: the popups and the focus are then the compositor's and the Wayland
# plugin's, not the offscreen platform's.
# Argument 1: the build folder.
set -euo pipefail
build=$(cd "$1" && pwd)
command -v weston >/dev/null || { echo "FAILED: no weston (scripts/deps.sh test installs it)" >&2; exit 1; }

dir=$(mktemp -d /tmp/vt-wayland.XXXXXX)
chmod 700 "$dir"
weston_pid=
stop() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  rm -rf "$dir"
}
trap stop EXIT
XDG_RUNTIME_DIR=$dir weston --backend=headless-backend.so --socket=wayland-vt --idle-time=0 --no-config \
  >"$dir/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 1 100); do
  [ -S "$dir/wayland-vt" ] && break
  kill -0 "$weston_pid" 2>/dev/null || { sed 's/^/  weston: /' "$dir/weston.log" >&2; echo "FAILED: weston did not start" >&2; exit 1; }
  sleep 0.05
done
[ -S "$dir/wayland-vt" ] || { echo "FAILED: weston made no socket" >&2; exit 1; }
# The tests keep a runtime folder of their own, so the socket is named by its whole path.
WAYLAND_DISPLAY="$dir/wayland-vt" QT_QPA_PLATFORM=wayland \
  "$build/app/app_tests" --gtest_filter='MainWindowTest.KeysActAfterAMenuWasClosedWithEscape'
echo "menu_keys_wayland_test: all checks passed"
