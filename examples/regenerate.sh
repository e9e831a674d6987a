#!/usr/bin/env bash
# Rewrites the example files from the writers in tests/support: examples/regenerate.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
[ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" --target make_examples
"$dir/examples/make_examples" examples
