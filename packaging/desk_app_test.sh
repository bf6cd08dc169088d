#!/usr/bin/env bash
# A Debug-built application against the installed tools, as a new user tries
# it: mostsim with no configuration file, desk_app's FBlock and its
# controller as processes of their own, mostcall for commands and a
# subscriber. Checks that the FBlock serves its number, boolean and method,
# that it survives a subscriber killed without clearing, and that the
# controller, which subscribed once, sees the server go and come back and
# hears the number again.
#   desk_app_test.sh BIN_DIR DESK_APP WORK_DIR
# Waits for what the processes print, each wait bounded by 60 s.
set -euo pipefail
bin=$1
app=$2
work=$3
mkdir -p "$work"
export ZV_QRVI_NAMESPACE="desk-app-test-$$"
pids=()
stop_all() { for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done; }
trap stop_all EXIT
fail() {
  echo "desk app test: $*" >&2
  for log in "$work"/*.log; do echo "--- $log" >&2; cat "$log" >&2; done
  exit 1
}
# wait_for LOG TEXT [COUNT]: until LOG holds TEXT COUNT times (lines).
wait_for() {
  local count=${3:-1}
  for _ in $(seq 600); do
    [ "$(grep -cF -- "$2" "$1" 2>/dev/null || true)" -ge "$count" ] && return 0
    sleep 0.1
  done
  fail "no '$2' (x$count) in $(basename "$1")"
}
start() {  # start NAME COMMAND...: in the background, output to NAME.log
  local name=$1
  shift
  "$@" >"$work/$name.log" 2>&1 &
  pids+=($!)
  disown $!  # killed on purpose: no job notices
  eval "${name}_pid=$!"
}
call() { "$bin/mostcall" --timeout 30000 0x5101 "$@" >>"$work/mostcall.log" 2>&1 || fail "mostcall $* failed"; }

start server "$bin/mostsim"
wait_for "$work/server.log" "serving role"
start fblock "$app" fblock
wait_for "$work/fblock.log" "desk_app fblock: active 1"
start controller "$app" controller
wait_for "$work/controller.log" "desk_app controller: subscribed 1"
wait_for "$work/controller.log" "desk_app controller: heard 10"

# The three functions answer.
call 0x400 Set 20
wait_for "$work/controller.log" "desk_app controller: heard 20"
call 0x401 Set 1
call 0x410 StartResult 7
wait_for "$work/fblock.log" "desk_app fblock: action 7"

# A subscriber that dies without clearing.
start subscriber "$bin/mostcall" --subscribe 0x5101 0x400
wait_for "$work/subscriber.log" "RX"
kill -9 "$subscriber_pid"
call 0x400 Set 21
wait_for "$work/controller.log" "desk_app controller: heard 21"
kill -0 "$fblock_pid" 2>/dev/null || fail "the FBlock ended after a subscriber died"

# The server goes and comes back.
kill -9 "$server_pid"
wait_for "$work/controller.log" "desk_app controller: connected 0"
wait_for "$work/fblock.log" "desk_app fblock: active 0"
start server "$bin/mostsim"
wait_for "$work/fblock.log" "desk_app fblock: active 1" 2
wait_for "$work/controller.log" "desk_app controller: connected 1" 2
call 0x400 Set 30
wait_for "$work/controller.log" "desk_app controller: heard 30"
kill -0 "$fblock_pid" 2>/dev/null || fail "the FBlock ended"
kill -0 "$controller_pid" 2>/dev/null || fail "the controller ended"
echo "desk app test: passed"
