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
# Each build is profiled by scripts/count-roundtrip.sh, which also prints its
# instructions and pages of code per round trip; the list is the union.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds=${BUILDS:-$root/build/release}
n=${N:-1000}
out=${ORDER_FILE:-$root/cmake/message-path.order}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

folders=()
for build in $builds; do
  folder="$work/$(basename "$build")"
  echo "== $build"
  BUILD=$build N=$n PROFILES=$folder bash "$root/scripts/count-roundtrip.sh"
  folders+=("$folder")
done

{
  echo "# Written by scripts/message-path-order.sh: the functions every message runs"
  echo "# through, placed side by side by the linker (zv_library MESSAGE_PATH)."
  python3 "$root/scripts/callgrind_path.py" functions "$n" \
    '/(libfbkit|libsys_basalt|libsys_qrvi)\.so[^/]*$|/mostsim$' "${folders[@]}"
} >"$out"
echo "$(grep -vc '^#' "$out") functions in $out"
