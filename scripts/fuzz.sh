#!/usr/bin/env bash
# A fuzz campaign: runs libFuzzer targets for a while each, folds what they
# found into their seed folders (minimised, so the folders stay small) and
# prints one line per target with executions, edges covered and findings.
#
#   scripts/fuzz.sh [-t SECONDS] [-j PARALLEL] [-k] [TARGET...]
#
#   -t SECONDS   time per target (default 1800)
#   -j PARALLEL  targets fuzzed at once (default 2)
#   -k           keep the seed folders as they are (no merge back)
#   TARGET       only these targets (default: every target of the build)
#
# Findings (crash-, leak-, oom-, timeout- files) stay in
# build/fuzz-campaign/<target>/; fix each and keep its input as a seed.
# Exit status: 0 when no target had a finding.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=1800
parallel=2
merge=1
while getopts "t:j:k" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    k) merge=0 ;;
    *) sed -n '6,11p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
case $seconds in '' | *[!0-9]* | 0) echo "fuzz.sh: -t needs a positive number, not '$seconds'" >&2; exit 2 ;; esac
case $parallel in '' | *[!0-9]* | 0) echo "fuzz.sh: -j needs a positive number, not '$parallel'" >&2; exit 2 ;; esac

bash scripts/install-deps.sh || exit 1
CC=clang CXX=clang++ ZV_TARGETS_FROM=fuzzers.txt bash scripts/build.sh build/fuzz \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_BUILD_FUZZ=ON -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF || exit 1

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(grep -v '^$' build/fuzz/fuzzers.txt)
fi
for target in "${targets[@]}"; do
  grep -qx "$target" build/fuzz/fuzzers.txt || { echo "fuzz.sh: no fuzz target '$target'" >&2; exit 2; }
done

campaign=build/fuzz-campaign
mkdir -p "$campaign"

# The seed folder of a target: <target>_seeds beside the sources that declare it.
seeds_of() {
  local target=$1 found
  found=$(find . -path ./build -prune -o -type d -name "${target}_seeds" -print | head -1)
  if [ -z "$found" ]; then
    local cmake
    cmake=$(grep -rl --include=CMakeLists.txt -E "NAME +$target( |\$)" . | grep -v '^./build' | head -1)
    found=$(dirname "${cmake:-./build/fuzz-campaign/x}")/${target}_seeds
  fi
  echo "$found"
}

run_one() {
  local target=$1 exe dir seeds log
  exe=$(find build/fuzz -type f -name "$target" -perm -u+x | head -1)
  dir=$campaign/$target
  seeds=$(seeds_of "$target")
  log=$dir/fuzz.log
  rm -rf "$dir"; mkdir -p "$dir/corpus" "$seeds"
  "$exe" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$dir/" \
    "$dir/corpus" "$seeds" >"$log" 2>&1
  if [ "$merge" = 1 ]; then
    mkdir -p "$dir/minimised"
    "$exe" -merge=1 "$dir/minimised" "$seeds" "$dir/corpus" >"$dir/merge.log" 2>&1 &&
      { find "$seeds" -type f -delete; cp "$dir/minimised"/* "$seeds"/ 2>/dev/null; }
  fi
  local runs edges findings
  runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
  edges=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | awk '{print $2}')
  findings=$(find "$dir" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' \
    -o -name 'timeout-*' -o -name 'slow-unit-*' \) | wc -l)
  printf '%-44s %12s %8s %8s %9s\n' "$target" "${runs:-?}" "${edges:-?}" \
    "$(find "$seeds" -type f | wc -l)" "$findings" >"$dir/summary"
}

echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $parallel at a time"
active=0
for target in "${targets[@]}"; do
  run_one "$target" &
  active=$((active + 1))
  if [ "$active" -ge "$parallel" ]; then wait -n; active=$((active - 1)); fi
done
wait

printf '\n%-44s %12s %8s %8s %9s\n' target executions edges seeds findings
bad=0
for target in "${targets[@]}"; do
  cat "$campaign/$target/summary"
  [ "$(awk '{print $5}' "$campaign/$target/summary")" = 0 ] || bad=1
done
[ "$bad" = 0 ] || echo "findings are in $campaign/<target>/"
exit "$bad"
