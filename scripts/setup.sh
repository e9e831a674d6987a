#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing: scripts/setup.sh [KIND]; the kind
# windows adds the cross compiler, wine, and the linker and import-library tool of the Microsoft-layout checks.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libboost-dev librapidxml-dev libcli11-dev nlohmann-json3-dev
          libstb-dev libgtest-dev libgmock-dev libbenchmark-dev)
if [ "${1:-}" = windows ]; then packages+=(g++-mingw-w64-x86-64-posix wine wine64 googletest lld-14 llvm-14); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
