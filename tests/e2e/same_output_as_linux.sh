#!/usr/bin/env bash
# The two deliverables build the same scene: a model of a real model's shape as PMX and as PMD, each with a dance
# on it and every peer plug-in installed, imported by kavri-host.exe with the DLL under wine and by the Linux
# kavri-host with the Linux module, prints the same tree and writes the same JSON, byte for byte.
#
#   same_output_as_linux.sh WINE WINDOWS_BIN_DIR LINUX_BUILD_DIR
#
# The Linux side is the release kind's build (build/): scripts/test.sh windows builds the three programs it needs
# there first, which CI has built already.
set -euo pipefail
wine=$1
windows_bin=$(cd "$2" && pwd)
linux_build=$(cd "$3" && pwd)
linux_host=$linux_build/host/kavri-host
make_model=$linux_build/tools/make-model
for program in "$linux_host" "$linux_build/plugin/ormo_importer.so" "$make_model"; do
  if [ ! -x "$program" ]; then
    echo "missing $program: build the release kind's kavri-host, ormo_importer and make-model first" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_model" "$work" >/dev/null
# Relative paths, so that neither output holds a spelling of the folder.
cd "$work"
status=0
for model in real_shape.pmx real_shape.pmd; do
  arguments=(import "$model" --motion dance.vmd --with all --json)
  linux_exit=0 windows_exit=0
  "$linux_host" "${arguments[@]}" linux.json >linux.txt 2>&1 || linux_exit=$?
  "$wine" "$windows_bin/kavri-host.exe" "${arguments[@]}" windows.json >windows.txt 2>&1 || windows_exit=$?
  if [ "$linux_exit" != "$windows_exit" ]; then
    echo "$model: the Linux host exits with $linux_exit, the Windows host with $windows_exit" >&2
    status=1
  fi
  # The JSON names the plug-in it loaded, which is the one thing that differs by nature.
  for side in linux windows; do
    sed -i '1s/^\({"imports":\[[^]]*\],"plugin":\)"[^"]*"/\1""/' "$side.json"
  done
  if ! cmp -s linux.txt windows.txt; then
    echo "$model: the trees differ (Linux <, Windows >):" >&2
    diff linux.txt windows.txt | head -n 20 >&2 || true
    status=1
  fi
  if ! cmp -s linux.json windows.json; then
    # One line of many megabytes: the bytes around the first difference.
    at=$(cmp linux.json windows.json | sed -n 's/.* byte \([0-9]*\),.*/\1/p' || true)
    echo "$model: the JSON differs from byte $at:" >&2
    for side in linux windows; do
      echo "  $side: $(tail -c +"$((at > 200 ? at - 200 : 1))" "$side.json" | head -c 300 || true)" >&2
    done
    status=1
  fi
  echo "$model: $(wc -l <linux.txt) lines of tree, $(wc -c <linux.json) bytes of JSON, exit $linux_exit"
done
exit "$status"
