#!/usr/bin/env bash
# count-roundtrip.sh: instructions per four-hop FktIDs round trip, per process
# (controller, mostsim, FBlock), counted by callgrind, and the pages of code
# each process runs through per round trip. Two runs of N and 2N round
# trips; the difference divided by N is the cost of one round trip, free of
# start-up and shut-down. Unlike a timing, it does not move with load.
#
#   BUILD=build/release N=2000 bash scripts/count-roundtrip.sh
#
# PROFILES=<folder> keeps the profiles there (cg.<count>.<pid>), for
# scripts/message-path-order.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/release}
n=${N:-2000}
bench="$build/tools/mostsim/bench/mostsim_roundtrip_bench"
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 1; }
if [ -n "${PROFILES:-}" ]; then
  work=$PROFILES
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

for count in "$n" $((2 * n)); do
  ZV_BENCH_ITERATIONS=$count valgrind --tool=callgrind --trace-children=yes --dump-instr=yes \
    --demangle=no --callgrind-out-file="$work/cg.$count.%p" "$bench" >/dev/null 2>&1
done

profile() { # profile <count> <name>: the profile of the process whose command names <name>
  grep -l "^cmd:.*$2" "$work"/cg."$1".* | head -1
}
total() { # total <profile>: its instructions
  awk '/^totals:/ {print $2; exit}' "$1"
}
sum=0
for name in mostsim_roundtrip_bench mostsim/mostsim demo_fblock; do
  once=$(profile "$n" "$name")
  twice=$(profile $((2 * n)) "$name")
  per=$(( ($(total "$twice") - $(total "$once")) / n ))
  pages=$(python3 "$root/scripts/callgrind_path.py" pages "$n" "$once" "$twice" | awk '/in all/ {print $1}')
  sum=$((sum + per))
  printf '%-26s %7d instructions, %3d pages of code per round trip\n' "$name" "$per" "$pages"
done
printf '%-26s %7d\n' total "$sum"
