#!/usr/bin/env bash
# Runs the tests on a fresh machine: scripts/test.sh [release|sanitize|windows]
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
scripts/setup.sh "$kind"
scripts/build.sh "$kind"
dir=build
[ "$kind" = sanitize ] && dir=build-sanitize
[ "$kind" = windows ] && dir=build-windows && source scripts/wine.sh
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
