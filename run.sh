#!/usr/bin/env bash
# Sets up the machine, builds the program and opens its window, "Audio Recorder Demo", which
# captures live sound from the default capture device. Extra arguments go to the program
# (--quit-after SECONDS, --screenshot FILE.png, --help, --version).
#
# Without a display server (neither DISPLAY nor WAYLAND_DISPLAY set) it runs the window for five
# seconds on a virtual X server instead and writes a picture of it to build/screenshot.png; when
# no sound server answers either, a private one with a 1000 Hz test tone stands in for the
# capture device during that run.
#
# For a capture-only check without the window, the `audio-probe` tool captures a few seconds
# and prints each channel's peak frequency and level:
#   cmake --build --preset default --target audio-probe
#   build/default/tools/audio-probe/audio-probe --seconds 3
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target audio-recorder-demo
program=build/default/app/audio-recorder-demo

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$program" "$@"
fi

echo "run: no display server (neither DISPLAY nor WAYLAND_DISPLAY is set); running the window" \
    "for five seconds on a virtual X server (xvfb-run)"

# Interrupts end the script through its exit path, so the private server is stopped.
trap 'exit 130' INT TERM
if ! timeout 5 pactl info >/dev/null 2>&1; then
    echo "run: no sound server answers; starting a private one with a 1000 Hz test tone" \
        "as the capture device for this run"
    eval "$(./scripts/audio-server.sh start)"
    trap './scripts/audio-server.sh stop' EXIT
fi

screenshot="$PWD/build/screenshot.png"
rm -f "$screenshot"
status=0
# The 60 s limit only guards against a window that never closes; it ends the virtual X server
# with it.
timeout 60 xvfb-run -a "$program" --quit-after 5 --screenshot "$screenshot" "$@" || status=$?
if [ "$status" -eq 124 ]; then
    echo "run: the program did not end within 60 s" >&2
fi
if [ -f "$screenshot" ]; then
    echo "run: screenshot of the window: $screenshot"
else
    echo "run: no screenshot was written" >&2
fi
exit "$status"
