#!/usr/bin/env bash
# Measures how long the window program takes to end after SIGTERM, SIGINT or SIGHUP, sent at
# moments from its start (before the window exists) to a running window, and with a FIFO as
# Current.tdf. Offscreen Qt platform; an empty settings folder and runtime folder of its own.
# Usage: scripts/measure_signal_end.sh [BUILD-FOLDER]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d /tmp/vt-signals.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 - "$build/app/varnel-tone-generator" "$work" <<'PY'
import os, signal, subprocess, sys, time
program, work = sys.argv[1], sys.argv[2]
def run(config, label):
    os.makedirs(config, exist_ok=True)
    runtime = os.path.join(work, "run")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen")
    def defaults():
        for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(s, signal.SIG_DFL)
    worst, count, hung = 0.0, 0, 0
    for delay in (0, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            p = subprocess.Popen([program], env=env, stderr=subprocess.DEVNULL, preexec_fn=defaults)
            time.sleep(delay)
            t0 = time.monotonic()
            p.send_signal(sig)
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                hung += 1
                p.kill()
                p.wait()
            worst = max(worst, time.monotonic() - t0)
            count += 1
    print(f"{label}: {count} signals, worst {worst * 1000:.0f} ms from signal to end, {hung} not ended in 10 s")
run(os.path.join(work, "plain"), "empty settings folder")
fifo_config = os.path.join(work, "fifo")
os.makedirs(os.path.join(fifo_config, "varnel-tone-generator"))
os.mkfifo(os.path.join(fifo_config, "varnel-tone-generator", "Current.tdf"))
run(fifo_config, "FIFO as Current.tdf")
PY
