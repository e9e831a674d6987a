#!/usr/bin/env bash
# Rewrites the example files from the writers in tests/support, and the scene that the command-line host
# prints for example.pmx (the examples folder spelled "<examples>"): examples/regenerate.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
[ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" --target make_examples kavri-host
"$dir/examples/make_examples" examples
"$dir/host/kavri-host" import "$PWD/examples/example.pmx" | sed "s|$PWD/examples/|<examples>/|g" \
  > examples/example_pmx_scene.txt
echo examples/example_pmx_scene.txt
