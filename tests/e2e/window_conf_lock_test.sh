#!/usr/bin/env bash
# End to end: another user cannot make the window wait on a lock of its own settings. Under Xvfb,
# with XDG_RUNTIME_DIR unset and the temporary folder a shared sticky one (mode 1777), a process
# of another user (uid 65534) watches that folder and, for every entry the window's settings put
# there, makes the lock file beside it at once (and, for a folder, the copy's lock inside it,
# which must fail). Settings files handed to the window ten times
# (each one an update of varnel-tone-generator.conf for Recent) are each opened at once; three
# steps made with Ctrl+Up are in Current.tdf after SIGTERM, which ends the window within 10 s.
# Argument 1: the build folder.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
app="$build/app/varnel-tone-generator"
tool="$build/cli/varnel-tone"
title='Varnel Tone Generator'

shared=
attacker=
fail() {
  [ -f "$work/attacker.log" ] && sed 's/^/  other user: /' "$work/attacker.log" >&2
  window_session_fail "$@"
}
# A window that hangs ignores SIGTERM: it is killed; then the other user and the shared folder go.
stop_all() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  app_pid=
  [ -n "$attacker" ] && kill "$attacker" 2>/dev/null && wait "$attacker" 2>/dev/null
  [ -n "$shared" ] && rm -rf "$shared"
}

# shellcheck source=tests/e2e/window_session.sh
source "$here/window_session.sh"
window_session_on_stop stop_all
window_session_start conf-lock || fail "no sound server or no X server"
export XDG_CONFIG_HOME="$work/config"
settings="$XDG_CONFIG_HOME/varnel-tone-generator/Current.tdf"
shared=$(mktemp -d /tmp/vt-shared.XXXXXX)
chmod 1777 "$shared"
"$tool" menu "$work/a.tdf" Square >/dev/null
"$tool" menu "$work/b.tdf" Triangular >/dev/null

# The other user: for each new entry named as the window's working copies, the lock file
# QSettings would wait for, made beside it; and one inside it when it is a folder.
python3 - "$shared" >"$work/attacker.log" 2>&1 <<'PY' &
import ctypes, os, struct, sys
folder = sys.argv[1]
os.setgroups([])
os.setgid(65534)
os.setuid(65534)
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init()
if fd < 0 or libc.inotify_add_watch(fd, folder.encode(), 0x100) < 0:  # IN_CREATE
    sys.exit("no inotify watch")
seen = beside = inside = 0
print("ready", flush=True)
while True:
    buf = os.read(fd, 65536)
    i = 0
    while i < len(buf):
        _, mask, _, size = struct.unpack_from("iIII", buf, i)
        name = buf[i + 16:i + 16 + size].rstrip(b"\0").decode()
        i += 16 + size
        if not name.startswith("varnel-tone-generator.") or name.endswith(".lock"):
            continue
        seen += 1
        try:
            os.close(os.open(os.path.join(folder, name + ".lock"), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644))
            beside += 1
        except OSError:
            pass
        if mask & 0x40000000:  # IN_ISDIR
            try:
                target = os.path.join(folder, name, "copy.conf.lock")
                os.close(os.open(target, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644))
                inside += 1
            except OSError:
                pass
        print("seen %d beside %d inside %d" % (seen, beside, inside), flush=True)
PY
attacker=$!
for _ in $(seq 1 50); do
  grep -q ready "$work/attacker.log" && break
  sleep 0.1
done
grep -q ready "$work/attacker.log" || fail "the other user's watch did not start"

unset XDG_RUNTIME_DIR
export TMPDIR="$shared"
window_session_launch "$build"
[ -n "$wid" ] || fail "the window did not appear"

for round in $(seq 1 10); do
  file=$([ $((round % 2)) -eq 1 ] && echo a.tdf || echo b.tdf)
  status=0
  timeout 20 "$app" "$work/$file" >"$work/second.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "round $round: the start with $file ended with $status: $(cat "$work/second.log")"
  [ "$(xdotool getwindowname "$wid")" = "$file - $title" ] || fail "round $round: $file is not open"
done
echo "ok: ten files opened, the other user $(tail -n 1 "$work/attacker.log")"
grep -q '^seen' "$work/attacker.log" || fail "no working copy appeared in the temporary folder"
tail -n 1 "$work/attacker.log" | grep -q 'inside 0$' || fail "the other user made a file where the working copy lies"

echo "Three steps up, SIGTERM"
xdotool mousemove --window "$wid" 40 300
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key ctrl+a ctrl+Up ctrl+Up ctrl+Up
sleep 0.3
kill -TERM "$app_pid"
for _ in $(seq 1 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "SIGTERM did not end the window within 10 s"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "the program ended with $status after SIGTERM"
window_session_saved "$settings" 2 1189.21 || fail "Current.tdf does not hold the last file's settings with the three steps"
echo "window_conf_lock_test: all checks passed"
