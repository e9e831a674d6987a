#!/usr/bin/env bash
# Rewrites the example files from the writers in tests/support, the scene that the command-line host prints
# for example.pmx (the examples folder spelled "<examples>") and the message lines of the three dumps (the
# motion's printed onto the built model): examples/regenerate.sh [BUILD_DIR]. Needs jq.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
[ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" --target make_examples kavri-host
"$dir/examples/make_examples" examples
host="$dir/host/kavri-host"
"$host" import "$PWD/examples/example.pmx" | sed "s|$PWD/examples/|<examples>/|g" > examples/example_pmx_scene.txt
json=$(mktemp)
trap 'rm -f "$json"' EXIT
for format in pmx pmd; do
  "$host" import "examples/example.$format" --dump --json "$json" >/dev/null
  jq -r '.messages[].text' "$json" > "examples/example_${format}_dump.txt"
done
"$host" import examples/example.pmx --motion examples/example.vmd --dump-motions --json "$json" >/dev/null
jq -r '.messages[] | select(.via == "file stream") | .text' "$json" > examples/example_vmd_dump.txt
echo examples/example_pmx_scene.txt examples/example_*_dump.txt
