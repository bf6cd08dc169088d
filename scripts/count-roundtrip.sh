#!/usr/bin/env bash
# count-roundtrip.sh: instructions per four-hop FktIDs round trip, per process
# (controller, mostsim, FBlock), counted by callgrind. Two runs of N and 2N
# round trips; the difference divided by N is the cost of one round trip,
# free of start-up and shut-down. Unlike a timing, it does not move with load.
#
#   BUILD=build/release N=2000 bash scripts/count-roundtrip.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/release}
n=${N:-2000}
bench="$build/tools/mostsim/bench/mostsim_roundtrip_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for count in "$n" $((2 * n)); do
  ZV_BENCH_ITERATIONS=$count valgrind --tool=callgrind --trace-children=yes \
    --callgrind-out-file="$work/cg.$count.%p" "$bench" >/dev/null 2>&1
done

total() { # total <count> <name>: instructions of the process whose command names <name>
  local f
  for f in "$work"/cg."$1".*; do
    if grep -q "^cmd:.*$2" "$f"; then grep '^totals:' "$f" | awk '{print $2}'; return; fi
  done
  echo 0
}
sum=0
for name in mostsim_roundtrip_bench mostsim/mostsim demo_fblock; do
  per=$(( ($(total $((2 * n)) "$name") - $(total "$n" "$name")) / n ))
  sum=$((sum + per))
  printf '%-26s %7d instructions per round trip\n' "$name" "$per"
done
printf '%-26s %7d\n' total "$sum"
