#!/usr/bin/env bash
# Runs the whole unit-test suite again and again while the machine is loaded,
# and lists every test that failed at least once.
#
#   scripts/stress.sh [-n RUNS] [-j JOBS] [-d BUILD_DIR] [-R REGEX]
#
#   -n RUNS       how many runs of the suite (default 20)
#   -j JOBS       tests run at once by ctest (default: twice the processors)
#   -d BUILD_DIR  build tree to test (default build/release; built first)
#   -R REGEX      only tests whose name matches (ctest -R)
#
# The load: stress-ng with one CPU worker per processor and context-switch
# workers, at normal priority, for as long as the runs last. A test that fails
# here is a defect: it depends on timing or on other tests.
# Exit status: 0 when no test failed in any run.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

runs=20
jobs=$(($(nproc) * 2))
dir=build/release
filter=()
while getopts "n:j:d:R:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    d) dir=$OPTARG ;;
    R) filter=(-R "$OPTARG") ;;
    *) sed -n '4,10p' "$0" >&2; exit 2 ;;
  esac
done
case $runs in '' | *[!0-9]* | 0) echo "stress.sh: -n needs a positive number, not '$runs'" >&2; exit 2 ;; esac
case $jobs in '' | *[!0-9]* | 0) echo "stress.sh: -j needs a positive number, not '$jobs'" >&2; exit 2 ;; esac

bash scripts/install-deps.sh || exit 1
bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo || exit 1

# The process-fault tests run their full number of rounds here.
export ZV_FAULT_ROUNDS=${ZV_FAULT_ROUNDS:-100}
# The misbehaving-client attacks: rounds of some seconds each.
export ZV_HOSTILE_ROUNDS=${ZV_HOSTILE_ROUNDS:-10}

logs=$dir/stress-logs
rm -rf "$logs"; mkdir -p "$logs"

stress-ng --cpu "$(nproc)" --switch "$(nproc)" --timeout 0 --quiet &
load=$!
trap 'kill "$load" 2>/dev/null; wait "$load" 2>/dev/null' EXIT

started=$(date +%s)
for ((i = 1; i <= runs; i++)); do
  log=$logs/run-$i.log
  (cd "$dir" && ctest -j "$jobs" --timeout 300 --output-on-failure "${filter[@]}") >"$log" 2>&1
  summary=$(grep -E 'tests passed, [0-9]+ tests failed' "$log" | tail -1)
  echo "run $i/$runs: ${summary:-no summary (see $log)}"
  # The names under "The following tests FAILED:", one per line.
  sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' |
    sed -E 's/^\s+[0-9]+ - (.*) \(([A-Za-z ]+)\).*$/\1 (\2)/' >"$logs/failed-$i.txt"
  [ -n "$summary" ] || echo "(run $i had no summary)" >>"$logs/failed-$i.txt"
done
elapsed=$(($(date +%s) - started))

echo
echo "== $runs runs in ${elapsed}s under load; tests that failed at least once:"
if grep -qs . "$logs"/failed-*.txt; then
  cat "$logs"/failed-*.txt | sort | uniq -c | sort -rn | sed 's/^ */  /'
  echo "(logs in $logs)"
  exit 1
fi
echo "  none"
