#!/usr/bin/env bash
# Runs the tests on a fresh machine: scripts/test.sh [KIND] (the kinds of scripts/build.sh). The clang kind
# then runs every fuzz target for a fixed, deterministic number of inputs from its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
scripts/setup.sh "$kind"
scripts/build.sh "$kind"
repeat=()
if [ "$kind" = windows ]; then
  # The DLL's imports are compared with the Linux module's: the release kind's host, module and model writer
  # (built already when the release kind's tests ran first, as in CI).
  cmake --preset release >/dev/null
  cmake --build --preset release -j"${ORMO_JOBS:-$(nproc)}" --target kavri-host ormo_importer make-model
  source scripts/wine.sh
  # A test program under wine has been seen to exit at once, once, on a new prefix; a second run tells that
  # apart from a real failure.
  repeat=(--repeat until-pass:2)
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --preset "$kind" -j"${ORMO_JOBS:-$(nproc)}" "${repeat[@]}"
if [ "$kind" = clang ]; then
  for source in fuzz/fuzz_*.cpp; do
    scripts/fuzz.sh --runs "${ORMO_FUZZ_RUNS:-4000}" "$(basename "$source" .cpp)"
  done
fi
