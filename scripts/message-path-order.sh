#!/usr/bin/env bash
# message-path-order.sh: writes cmake/message-path.order, the functions of
# libfbkit, libsys_basalt, libsys_qrvi and mostsim that a round trip through
# mostsim runs through, most instructions first. The build places them side
# by side (zv_library MESSAGE_PATH), so that a message touches a few pages of
# code instead of dozens: with a hundred processes on one processor, each
# page a process touches after the others ran is a miss in the TLB.
#
# Run it again after a change of the message path. A name that is gone costs
# nothing; a new function that is not listed only sits with the rest.
#
#   BUILDS="build/release build/bench" N=1000 bash scripts/message-path-order.sh
#
# Each build is profiled by callgrind (N and 2N round trips); the list is the
# union. It also prints, per process of the first build, the pages of code
# one round trip runs through, a figure that does not move with load.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds=${BUILDS:-$root/build/release}
n=${N:-1000}
out=${ORDER_FILE:-$root/cmake/message-path.order}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

profiles=()
first=""
for build in $builds; do
  bench="$build/tools/mostsim/bench/mostsim_roundtrip_bench"
  [ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 1; }
  tag=$(basename "$build")
  for count in "$n" $((2 * n)); do
    mkdir -p "$work/$tag/$count"
    ZV_BENCH_ITERATIONS=$count valgrind --tool=callgrind --demangle=no --dump-instr=yes \
      --trace-children=yes --callgrind-out-file="$work/$tag/$count/cg.%p" "$bench" >/dev/null 2>&1
  done
  for name in mostsim_roundtrip_bench mostsim/mostsim demo_fblock; do
    a=$(grep -l "^cmd:.*$name" "$work/$tag/$n"/cg.* | head -1)
    b=$(grep -l "^cmd:.*$name" "$work/$tag/$((2 * n))"/cg.* | head -1)
    profiles+=("$a" "$b")
    if [ -z "$first" ] || [ "$first" = "$tag" ]; then
      first=$tag
      echo "== $name ($tag): pages of code per round trip"
      python3 "$root/scripts/callgrind_path.py" pages "$n" "$a" "$b"
    fi
  done
done

{
  echo "# Written by scripts/message-path-order.sh: the functions every message runs"
  echo "# through, placed side by side by the linker (zv_library MESSAGE_PATH)."
  python3 "$root/scripts/callgrind_path.py" functions "$n" \
    '/(libfbkit|libsys_basalt|libsys_qrvi)\.so[^/]*$|/mostsim$' "${profiles[@]}"
} >"$out"
echo "$(grep -vc '^#' "$out") functions in $out"
