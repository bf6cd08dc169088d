#!/usr/bin/env bash
# Installs what is missing, builds the release tree and runs the MOST network
# on a desk: the simulated MOST server and a small FBlock application run as
# separate processes, and the command-line tool mostcall asks the FBlock for
# its function IDs, its version and more, printing the answers in MOST spy
# format; a subscriber prints the Status reports of two properties while
# they are set; an acknowledged method runs in sessions of mostcall and of
# the controller application, one of them aborted. Everything started here
# is stopped here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# ZV_DEMO_BUILD names an existing build tree to run instead (no build).
bin=${ZV_DEMO_BUILD:-build/release}
if [ -z "${ZV_DEMO_BUILD:-}" ]; then
  bash scripts/install-deps.sh
  bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi

server=$bin/tools/mostsim/mostsim
fblock=$bin/examples/demo_fblock/demo_fblock
call=$bin/tools/mostcall/mostcall
controller=$bin/examples/demo_controller/demo_controller
# Our own middleware namespace, so that the demo meets no other MOST server.
export ZV_QRVI_NAMESPACE="demo-$$"
source "$root/scripts/scratch-children.sh" zv_most_demo

# The node takes an internal address, so that answers and notifications
# reach the one local client they are for. The controller application sits
# on a node of its own, 0x0300.
echo "== MOST server (simulated node 0x1100, a remote node 0x0200 with FBlock 0x3101)"
printf 'node-id 0x1100\nremote 0x0200 0x3101\nclient-node demo_controller 0x0300\n' >"$logs/mostsim.conf"
"$server" --config "$logs/mostsim.conf" >"$logs/server.log" 2>&1 &
pids+=($!)
echo "== FBlock application (FBlock 0x22, instance 1)"
"$fblock" --fblock 0x2201 >"$logs/fblock.log" 2>&1 &
pids+=($!)
fblock_pid=$!
for _ in $(seq 100); do grep -q "active" "$logs/fblock.log" 2>/dev/null && break; sleep 0.05; done
cat "$logs/server.log" "$logs/fblock.log"

run() {
  echo
  echo "== mostcall $*"
  "$call" "$@" || echo "(mostcall ended with status $?)"
}
run 0x2201 0x000 Get              # FktIDs
run 0x2201 0x010 Get              # Version
run 0x2201 0x002 Get 0x11 0x00    # NotificationCheck for device 0x1100
run 0x2201 0x400 Get              # Volume, answered by the framework from its last Status
run 0x2201 0x401 Get              # Greeting: longer than a control message, sent in segments
run 0x2201 0x123 Get              # no such function: Error 0x03
run 0x3101 0x000 Get              # FBlock of a node nobody simulates: the transmission fails

echo
echo "== mostcall --subscribe --count 4 0x2201 0x400 0x402   (in the background: Volume and Mute)"
"$call" --subscribe --count 4 0x2201 0x400 0x402 >"$logs/subscribe.log" 2>&1 &
subscriber=$!
pids+=($subscriber)
for _ in $(seq 100); do grep -q "Fkt 400 Status" "$logs/subscribe.log" 2>/dev/null && break; sleep 0.05; done
run 0x2201 0x400 Set 20           # Volume: the requester and the subscriber hear 20
run 0x2201 0x400 Set 20           # unchanged: only the requester hears it
run 0x2201 0x400 Set 41           # out of range: Error 0x06, parameter 1, value 0x29
run 0x2201 0x402 Set 1            # Mute on: the subscriber's fourth Status (after the two first ones), it clears and ends
run 0x2201 0x410 Set 0xFE 3       # Tone (unclassified): bass -2, treble 3
run 0x2201 0x410 Set 0xFE         # Tone cut short: Error 0x05
run 0x2201 0x420 Get 2 0          # Presets (array of records): record 2 alone
run 0x2201 0x420 Get 0 2          # the names of every preset
run 0x2201 0x420 Get 5 0          # no record 5: Error 0x06, parameter 1, value 5
run --sender-handle 0x0A01 0x2201 0x430 StartResultAck 12  # Seek: ProcessingAck at once, ResultAck 400 ms later
run --sender-handle 0x0A02 0x2201 0x430 AbortAck           # no search of that sender handle: ErrorAck 0x43
wait "$subscriber" || true
echo
echo "== what the subscriber printed"
cat "$logs/subscribe.log"
echo
echo "== what the FBlock application printed"
cat "$logs/fblock.log"
# Waits (up to 30 s) until the file holds the text at least count times.
wait_for() {
  local text=$1 file=$2 count=${3:-1}
  local seen
  for _ in $(seq 600); do
    # The file may not be there yet: its program was just started.
    seen=$(grep -c -- "$text" "$file" 2>/dev/null || true)
    [ "${seen:-0}" -ge "$count" ] && return 0
    sleep 0.05
  done
  echo "(gave up waiting for '$text' in $(basename "$file"))"
}

echo
echo "== Controller application (node 0x0300): finds FBlock 0x2201, asks its FktIDs, subscribes to Volume, sets it to 25"
"$controller" --set 25 >"$logs/controller.log" 2>&1 &
pids+=($!)
wait_for "Volume is 25" "$logs/controller.log"
wait_for "Preset names" "$logs/controller.log"
wait_for "found station" "$logs/controller.log"   # its first Seek session ends in ResultAck
wait_for "ErrorAck 0x43" "$logs/controller.log"   # its second one, aborted with AbortAck
run 0x2201 0x400 Set 33           # the controller hears the new volume
wait_for "Volume is 33" "$logs/controller.log"
# Meanwhile it adds, removes and renames phone book entries (map 0x300).
wait_for "phone book: done" "$logs/controller.log"
# And inserts, rates and deletes a track of the track list (dynamic array 0x450).
wait_for "track list (delete confirmed)" "$logs/controller.log"
echo
echo "== FBlock application stopped: the controller's logical device disconnects"
kill -TERM "$fblock_pid"
wait "$fblock_pid" 2>/dev/null || true
wait_for "REASON_LOGDEV_DISCONNECTED" "$logs/controller.log"
echo "== FBlock application started again: the device reconnects, Volume notifies again"
"$fblock" --fblock 0x2201 >"$logs/fblock2.log" 2>&1 &
pids+=($!)
wait_for "connected (device" "$logs/controller.log" 2
run 0x2201 0x400 Set 7
wait_for "Volume is 7" "$logs/controller.log"
echo
echo "== What the controller printed"
cat "$logs/controller.log"

echo
echo "== Media library (FBlock 0x24, instance 1): 100,000 tracks in SQLite, read through array windows"
library=$bin/examples/media_library/media_library
window_client=$bin/examples/media_library/media_window_client
media_controller=$bin/examples/media_controller/media_controller
"$library" --database "$logs/tracks.db" >"$logs/library.log" 2>&1 &
pids+=($!)
library_pid=$!
wait_for "waiting for the MOST server" "$logs/library.log"
mkfifo "$logs/window_client.fifo"
"$window_client" --name media_window_client --commands "$logs/window_client.fifo" >"$logs/window_client.log" 2>&1 &
pids+=($!)
wait_for "connected" "$logs/window_client.log"
# A window of ten tracks: created at the front, moved on by 20, moved to
# the end, searched for a title prefix, read again and destroyed.
exec 3<>"$logs/window_client.fifo"
printf 'create 0 10\nmove 3 20 0\nmove 1 0 0\nsearch 2 Dancing\nget\ndestroy\n' >&3
exec 3>&-
wait_for "result 0x091" "$logs/window_client.log"
echo "== What the media library printed"
cat "$logs/library.log"
echo "== What the window client printed"
cat "$logs/window_client.log"
echo
echo "== The media library with short records (tag, title) beside media_controller's window walk"
kill -TERM "$library_pid"
wait "$library_pid" 2>/dev/null || true
"$library" --database "$logs/tracks.db" --short-records >"$logs/library2.log" 2>&1 &
pids+=($!)
wait_for "waiting for the MOST server" "$logs/library2.log"
"$media_controller" --fblock 0x24 --mother 0x460 --search "Falling" || echo "(media_controller ended with status $?)"
