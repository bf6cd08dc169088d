#!/usr/bin/env bash
# arm-interop.sh <host build> <armhf build>: the MOST network of the demo
# with its programs built for different machines on one desk. The x86-64
# MOST server (mostsim) serves an armhf FBlock application (run by qemu-arm
# through binfmt_misc) that an x86-64 mostcall asks, and an x86-64 FBlock
# application that an armhf mostcall asks, sets and subscribes to: requests,
# answers, segmented Status messages and notifications cross between the
# two builds over the middleware's local sockets.
# Prints one line per check and "interop: N passed, N failed"; exit status 0
# when every check passed.
set -uo pipefail
host=$1 arm=$2
export ZV_QRVI_NAMESPACE="armhf-interop-$$"
source "$(dirname "$0")/scratch-children.sh" zv_arm_interop

passed=0 failed=0
check() { # check <what> <expected text> <output>
  if grep -q -- "$2" <<<"$3"; then
    echo "interop: $1: ok"; passed=$((passed + 1))
  else
    echo "interop: $1: FAILED (no '$2' in:)"; echo "$3" | sed 's/^/    /'; failed=$((failed + 1))
  fi
}
# Waits (up to 120 s: emulated programs start slowly) for text in a file.
wait_for() {
  for _ in $(seq 1200); do grep -q -- "$1" "$2" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

# An internal node address, so that answers and notifications reach the one
# local client they are for (as in scripts/demo.sh).
printf 'node-id 0x1100\n' >"$logs/mostsim.conf"
"$host/tools/mostsim/mostsim" --config "$logs/mostsim.conf" >"$logs/server.log" 2>&1 &
pids+=($!)
"$arm/examples/demo_fblock/demo_fblock" --fblock 0x2201 >"$logs/arm_fblock.log" 2>&1 &
pids+=($!)
"$host/examples/demo_fblock/demo_fblock" --fblock 0x2202 >"$logs/host_fblock.log" 2>&1 &
pids+=($!)
wait_for "active" "$logs/arm_fblock.log" || echo "interop: the armhf FBlock application did not start"
wait_for "active" "$logs/host_fblock.log" || echo "interop: the x86-64 FBlock application did not start"

# Generous time-outs: an emulated program is slow, more so on a loaded machine.
hostcall() { "$host/tools/mostcall/mostcall" --raw --timeout 60000 "$@"; }
armcall() { "$arm/tools/mostcall/mostcall" --raw --timeout 60000 "$@"; }
# The greeting (0x401) is longer than one control message: it travels in segments.
check "x86-64 mostcall gets the FktIDs of the armhf FBlock" "22 01 0000 0C" "$(hostcall 0x2201 0x000 Get 2>&1)"
check "x86-64 mostcall sets the volume of the armhf FBlock" "22 01 0400 0C 0001" "$(hostcall 0x2201 0x400 Set 20 2>&1)"
check "armhf mostcall gets the segmented greeting of the x86-64 FBlock" "22 02 0401 0C" "$(armcall 0x2202 0x401 Get 2>&1)"
check "armhf mostcall is refused an out-of-range volume" "22 02 0400 0F" "$(armcall 0x2202 0x400 Set 41 2>&1)"

"$arm/tools/mostcall/mostcall" --raw --subscribe --count 2 --timeout 120000 0x2202 0x400 >"$logs/subscribe.log" 2>&1 &
subscriber=$!
pids+=($subscriber)
wait_for "0400 0C" "$logs/subscribe.log"
hostcall 0x2202 0x400 Set 33 >/dev/null 2>&1
wait "$subscriber" 2>/dev/null
check "armhf subscriber hears the x86-64 FBlock's new volume" "Data: 21" "$(cat "$logs/subscribe.log")"

echo "interop: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
