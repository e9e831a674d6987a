#!/usr/bin/env bash
# Configures and builds one build folder: scripts/build.sh [release|sanitize|windows]
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
case "$kind" in
  release) dir=build; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  sanitize) dir=build-sanitize; flags=(-DCMAKE_BUILD_TYPE=Debug -DORMO_SANITIZE=ON -DORMO_BENCH=OFF) ;;
  windows) dir=build-windows; flags=(--toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMO_BENCH=OFF) ;;
  *) echo "usage: scripts/build.sh [release|sanitize|windows]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
