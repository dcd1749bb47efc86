#!/usr/bin/env bash
# Checks that every tracked C++ header and source outside build/ is formatted the way
# .clang-format says. Changes nothing; prints each offending place and exits non-zero when there
# is one. Formatting a file instead: clang-format -i <file>.
#   scripts/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."

formatter="${CLANG_FORMAT:-clang-format}"
if ! command -v "$formatter" >/dev/null 2>&1; then
    echo "check-format: $formatter not found (./scripts/setup.sh installs it)" >&2
    exit 2
fi

mapfile -t files < <(git ls-files -- '*.h' '*.cpp' ':!:build/**')
if [ ${#files[@]} -eq 0 ]; then
    echo "check-format: no tracked sources found" >&2
    exit 2
fi

"$formatter" --dry-run -Werror "${files[@]}"
echo "check-format: ${#files[@]} files formatted as .clang-format says"
