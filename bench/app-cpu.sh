#!/usr/bin/env bash
# Measures what the running window costs: builds the program in the default preset, starts the
# private sound server (a 1000 Hz tone as the capture device), runs the window offscreen for
# ten seconds with live capture and prints the program's CPU time (user + system) as a share of
# one core:
#   audio-recorder-demo: 10.0 s wall, 0.31 s CPU = 3.1 % of one core (goal: under 5 %)
#
#   bench/app-cpu.sh [SECONDS]    run for SECONDS instead of 10 (1 to 600)
#
# Exits 0 after a measurement whatever the share, 1 when the program failed, 2 on bad arguments.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-10}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ] || [ "$seconds" -gt 600 ]; then
    echo "usage: $0 [SECONDS]   (a whole number of seconds from 1 to 600, found '$seconds')" >&2
    exit 2
fi

./scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target audio-recorder-demo
program=build/default/app/audio-recorder-demo

server_env=$(./scripts/audio-server.sh start)
eval "$server_env"
trap './scripts/audio-server.sh stop' EXIT
trap 'exit 130' INT TERM

# The resource usage of terminated children, taken before and after the one run, holds exactly
# the program's own CPU time. The run gets twice its length plus a minute before it is ended.
QT_QPA_PLATFORM=offscreen python3 - "$program" "$seconds" <<'PYTHON'
import resource
import subprocess
import sys
import time

program, seconds = sys.argv[1], int(sys.argv[2])
before = resource.getrusage(resource.RUSAGE_CHILDREN)
start = time.monotonic()
try:
    status = subprocess.run([program, "--quit-after", str(seconds)],
                            timeout=2 * seconds + 60).returncode
except subprocess.TimeoutExpired:
    print(f"audio-recorder-demo: did not end within {2 * seconds + 60} s", file=sys.stderr)
    sys.exit(1)
wall = time.monotonic() - start
after = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
if status != 0:
    how = f"signal {-status}" if status < 0 else f"exit status {status}"
    print(f"audio-recorder-demo: failed ({how}) after {wall:.1f} s", file=sys.stderr)
    sys.exit(1)
share = 100.0 * cpu / wall
print(f"audio-recorder-demo: {wall:.1f} s wall, {cpu:.2f} s CPU = {share:.1f} % of one core "
      f"(goal: under 5 %)")
PYTHON
