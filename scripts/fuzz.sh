#!/usr/bin/env bash
# Builds the form reader's fuzz harness (fuzz preset: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for the given number of seconds on a scratch copy of
# tests/fuzz/corpus, so the tracked corpus stays as it is. Exits non-zero when the harness finds
# an input that crashes, leaks, fails a check or hangs; that input is kept under
# build/fuzz/artifacts/ (replay: build/fuzz/tests/fuzz/form_reader_fuzz <file>).
#   scripts/fuzz.sh [seconds]     (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [seconds]" >&2
    exit 2
fi

./scripts/setup.sh
cmake --preset fuzz
cmake --build --preset fuzz --target form_reader_fuzz

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R tests/fuzz/corpus "$scratch/corpus"
mkdir -p build/fuzz/artifacts

# One input may take at most 25 s: a hang must fail the run, not outlast it.
build/fuzz/tests/fuzz/form_reader_fuzz -max_total_time="$seconds" -timeout=25 \
    -artifact_prefix=build/fuzz/artifacts/ -print_final_stats=1 "$scratch/corpus"
