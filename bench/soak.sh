#!/usr/bin/env bash
# Runs the main window's processing graph as fast as it goes through the equivalent of eight
# hours of audio (1 240 000 buffers of 1024 frames; pass another count as the first argument)
# and prints the resident memory at the start, every tenth of the way and at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target demo_soak
build/default/bench/demo_soak "$@"
