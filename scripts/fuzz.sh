#!/usr/bin/env bash
# A fuzz campaign: runs libFuzzer targets for a while each, adds to their
# seed folders the inputs that reach coverage the seeds do not (the seeds
# already there stay as they are) and prints one line per target with
# executions, edges and features covered, findings and how late in the
# round the last new coverage was found.
#
#   scripts/fuzz.sh [-t SECONDS] [-j PARALLEL] [-k] [-n] [TARGET...]
#
#   -t SECONDS   time per target (default 1800)
#   -j PARALLEL  targets fuzzed at once (default 2)
#   -k           keep the seed folders as they are (no merge back)
#   -n           no build: fuzz the targets build/fuzz already holds
#   TARGET       only these targets (default: every target of the build)
#
# Each target's corpus stays in build/fuzz-campaign/<target>/corpus, so a
# second round starts where the first one stopped. Findings (crash-, leak-,
# oom-, timeout-, slow-unit- files) of the latest round are in
# build/fuzz-campaign/<target>/; fix each and keep its input as a seed.
# Undefined behaviour counts as a finding: it stops the target with a crash
# file instead of only being printed.
# Run it with nice on a shared machine: nice -n 19 scripts/fuzz.sh -j 1 ...
# Exit status: 0 when no target had a finding.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=1800
parallel=2
merge=1
build=1
while getopts "t:j:kn" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    k) merge=0 ;;
    n) build=0 ;;
    *) sed -n '8,14p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
case $seconds in '' | *[!0-9]* | 0) echo "fuzz.sh: -t needs a positive number, not '$seconds'" >&2; exit 2 ;; esac
case $parallel in '' | *[!0-9]* | 0) echo "fuzz.sh: -j needs a positive number, not '$parallel'" >&2; exit 2 ;; esac

if [ "$build" = 1 ]; then
  bash scripts/install-deps.sh || exit 1
  CC=clang CXX=clang++ ZV_TARGETS_FROM=fuzzers.txt bash scripts/build.sh build/fuzz \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_BUILD_FUZZ=ON -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF || exit 1
fi

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(grep -v '^$' build/fuzz/fuzzers.txt)
fi
for target in "${targets[@]}"; do
  grep -qx "$target" build/fuzz/fuzzers.txt || { echo "fuzz.sh: no fuzz target '$target'" >&2; exit 2; }
  [ -n "$(find build/fuzz -type f -name "$target" -perm -u+x | head -1)" ] ||
    { echo "fuzz.sh: $target is not built" >&2; exit 2; }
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

# An input running this long is a hang, not a slow input (libFuzzer's own
# default is 20 minutes, longer than most rounds).
unit_timeout=${ZV_FUZZ_UNIT_TIMEOUT:-25}

run_one() {
  local target=$1 exe dir seeds log before
  exe=$(find build/fuzz -type f -name "$target" -perm -u+x | head -1)
  dir=$campaign/$target
  seeds=$(seeds_of "$target")
  log=$dir/fuzz.log
  mkdir -p "$dir/corpus"
  find "$dir" -maxdepth 1 -type f -delete
  local seed_dirs=()
  [ -d "$seeds" ] && seed_dirs=("$seeds")
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$exe" -max_total_time="$seconds" -timeout="$unit_timeout" \
    -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "${seed_dirs[@]}" >"$log" 2>&1
  local added=0
  if [ "$merge" = 1 ]; then
    # The seed folder is the merge's first folder: libFuzzer keeps what is in
    # it and adds only the corpus inputs that reach new edges. Without
    # -use_counters=0 every new hit count of an edge would add an input too,
    # and the seed folders would grow by hundreds of near-copies a round.
    mkdir -p "$seeds"
    before=$(find "$seeds" -type f | wc -l)
    UBSAN_OPTIONS=halt_on_error=1 "$exe" -merge=1 -use_counters=0 -timeout="$unit_timeout" "$seeds" "$dir/corpus" \
      >"$dir/merge.log" 2>&1 || echo "fuzz.sh: merge of $target failed, see $dir/merge.log" >&2
    added=$(( $(find "$seeds" -type f | wc -l) - before ))
    rmdir "$seeds" 2>/dev/null
  fi
  local runs edges features last_new late findings
  runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
  edges=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | awk '{print $2}')
  features=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | awk '{print $2}')
  # How far into the round the last new coverage came, in per cent of the
  # executions: near 100 means the target was still growing at the end.
  last_new=$(grep -E '^#[0-9]+[[:space:]]+NEW ' "$log" | tail -1 | sed -E 's/^#([0-9]+).*/\1/')
  late=-
  if [ -n "$last_new" ] && [ -n "$runs" ] && [ "$runs" -gt 0 ]; then late=$((last_new * 100 / runs))%; fi
  findings=$(find "$dir" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' \
    -o -name 'timeout-*' -o -name 'slow-unit-*' \) | wc -l)
  printf '%-40s %12s %7s %7s %7s %6s %9s %8s\n' "$target" "${runs:-?}" "${edges:-?}" "${features:-?}" \
    "$(find "$dir/corpus" -type f | wc -l)" "+$added" "$late" "$findings" >"$dir/summary"
}

echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $parallel at a time"
active=0
for target in "${targets[@]}"; do
  run_one "$target" &
  active=$((active + 1))
  if [ "$active" -ge "$parallel" ]; then wait -n; active=$((active - 1)); fi
done
wait

printf '\n%-40s %12s %7s %7s %7s %6s %9s %8s\n' target executions edges feats corpus seeds last-new findings
bad=0
for target in "${targets[@]}"; do
  cat "$campaign/$target/summary"
  [ "$(awk '{print $8}' "$campaign/$target/summary")" = 0 ] || bad=1
done
[ "$bad" = 0 ] || echo "findings are in $campaign/<target>/"
exit "$bad"
