#!/usr/bin/env bash
# Configures and builds one kind: scripts/build.sh [KIND]. The kinds are the presets of CMakePresets.json:
# release (build/), sanitize (build-sanitize/, Debug, ASan+UBSan), clang (build-clang/, clang with every
# object instrumented for libFuzzer, ASan+UBSan, the libFuzzer binaries), windows (build-windows/, cross-built
# with MinGW-w64), macos (build-macos/, the bundle cross-built with Zig).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
if ! cmake --list-presets | grep -q "^  \"$kind\""; then
  echo "usage: scripts/build.sh [KIND]; the kinds are:" >&2
  cmake --list-presets >&2
  exit 2
fi
cmake --preset "$kind" >/dev/null
cmake --build --preset "$kind" -j"${ORMO_JOBS:-$(nproc)}"
