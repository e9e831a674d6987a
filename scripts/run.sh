#!/usr/bin/env bash
# The main job on a fresh machine: install what is missing, build, and run the command-line host.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release
build/host/kavri-host list --lang ja
build/host/kavri-host import examples/example.pmx
build/host/kavri-host import examples/example.pmx --with morph_base,morph_joint --motion examples/example.vmd
