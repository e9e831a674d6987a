#!/usr/bin/env bash
# Fuzzing with libFuzzer in the clang kind (every object instrumented, ASan+UBSan).
#   scripts/fuzz.sh TARGET [SECONDS]   a campaign of SECONDS (default 60) on one CPU, e.g. fuzz_pmd
#   scripts/fuzz.sh --runs N TARGET    N inputs from the seeds alone with a fixed seed (CI)
# A campaign keeps its corpus and findings outside the repository, in $ORMO_FUZZ_DIR/TARGET (default
# /tmp/ormo-fuzz/TARGET): libFuzzer writes new inputs into the first corpus folder, so the scratch corpus
# comes first and the seeds of fuzz/seeds/TARGET second. A finding there becomes a minimised seed
# (TARGET -minimize_crash=1 -runs=10000 FINDING) in fuzz/seeds/TARGET and a fixed fault.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=""
if [ "${1:-}" = --runs ]; then
  runs=$2
  shift 2
fi
if [ $# -lt 1 ]; then
  echo "usage: scripts/fuzz.sh TARGET [SECONDS] | scripts/fuzz.sh --runs N TARGET" >&2
  exit 2
fi
target=$1
seconds=${2:-60}
seeds=fuzz/seeds/$target
[ -d "$seeds" ] || { echo "fuzz.sh: no seeds for $target in fuzz/seeds/" >&2; exit 2; }

cmake --preset clang >/dev/null
cmake --build --preset clang --target "$target" -j"${ORMO_JOBS:-$(nproc)}" >/dev/null
binary=build-clang/fuzz/$target
# Inputs as long as a real-size model (2.7-2.8 MB) and more. The readers size nothing beyond what the bytes
# left can fill: the most memory per byte is a PMX morph list (240 bytes per 14-byte record), 17 times the
# input, 68 MiB at the longest input; a single allocation twice that is a fault, not a large file.
options=(-dict=fuzz/ormo.dict -timeout=10 -rss_limit_mb=2048 -max_len=4194304 -malloc_limit_mb=128
         -print_final_stats=1)

if [ -n "$runs" ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  "$binary" "${options[@]}" -runs="$runs" -seed=1 -artifact_prefix="$scratch/" "$scratch" "$seeds" \
    >"$scratch/log" 2>&1 || { cat "$scratch/log" >&2; echo "fuzz.sh: $target failed" >&2; exit 1; }
  log=$scratch/log
else
  work=${ORMO_FUZZ_DIR:-/tmp/ormo-fuzz}/$target
  mkdir -p "$work/corpus" "$work/findings"
  log=$work/last.log
  echo "fuzz.sh: $target for $seconds s; corpus and findings in $work"
  if ! "$binary" "${options[@]}" -max_total_time="$seconds" -artifact_prefix="$work/findings/" \
    "$work/corpus" "$seeds" >"$log" 2>&1; then
    grep -E "ERROR|SUMMARY|Test unit written" "$log" >&2 || tail -20 "$log" >&2
    echo "fuzz.sh: $target found a fault; the input is in $work/findings, the log in $log" >&2
    exit 1
  fi
fi
# The coverage reached: edges of the instrumented code that the inputs went through.
seed_cov=$(grep -m1 -o "INITED cov: [0-9]*" "$log" | grep -o "[0-9]*$" || echo "?")
end_cov=$(grep -o "DONE *cov: [0-9]*" "$log" | tail -1 | grep -o "[0-9]*$" || echo "?")
echo "$target: $seed_cov coverage edges on the seeds, $end_cov at the end"
