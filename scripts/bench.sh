#!/usr/bin/env bash
# bench.sh: builds the project's speed benchmarks and their peers, runs them
# in interleaved rounds and prints one table of medians and ratios.
#
#   two hops  DSYSMOSTServer process round trip   vs sd-bus direct, raw Unix socket
#                                                  (blocking reads, and each read
#                                                  after epoll_wait as in an event loop)
#   four hops FktIDs through mostsim               vs sd-bus through a dbus-daemon, raw relay
#                                                  (the same two ways)
#   burst     100 messages as one vector request   (messages a second)
#   allocator malloc(64)/free pairs, preloaded     vs the C library, Electric Fence, DUMA
#   growth    how cost grows with the network, each a ratio within one run:
#             a Status to 1 and 100 listener processes (beside the raw
#             floor: one write to each of 100 processes), mostsim among 2 and
#             1000 clients (routing, registering, memory), FBlocks with 10 and
#             4000 properties, memory per property
#   loaded    two hops beside sd-bus direct with stress-ng on every processor
#             (a CPU and a context-switch worker each), placed as the
#             scheduler likes
#
# Environment:
#   BENCH_ROUNDS=5        interleaved rounds; each figure is the median over them
#   BENCH_BUILD=build/bench
#   BENCH_PLACEMENT=pin   how the round trips are kept from measuring the
#                         processors' sleep (an idle processor of a virtual
#                         machine takes tens of microseconds to wake, which
#                         would swamp them):
#                         pin   every process of a round trip (ours and the
#                               peers, the dbus-daemon too) on one processor, so
#                               that processor never idles during a round trip
#                               and the figure is the sum of all work done for
#                               it, in user space and in the kernel; steady on
#                               any kernel
#                         busy  one busy loop at nice 19 per processor; on newer
#                               kernels the woken process can wait behind the
#                               loop for tens of microseconds
#                         none  as the scheduler places them
#   BENCH_LOAD=1          0 leaves out the loaded runs
#   BENCH_PAIRS=1000000   malloc/free pairs per allocator run (a hundredth of
#                         that under Electric Fence and DUMA, which map every
#                         block); processor time per pair, the least of
#                         three runs in each round for the C library and
#                         this allocator, run in turn
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

rounds=${BENCH_ROUNDS:-5}
build=${BENCH_BUILD:-build/bench}
pairs=${BENCH_PAIRS:-1000000}
# An existing build tree (BENCH_BUILD=build/release) is used as it is.
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF \
    -DZV_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target dsysmost_bench mostsim_roundtrip_bench \
  unix_socket_bench sdbus_bench guardheap guardheap_bench guardheap_alloc_pairs \
  mostsim_scale_bench fbkit_big_fblock_bench >/dev/null
load=${BENCH_LOAD:-1}

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private dbus-daemon for the sd-bus path through a broker.
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
placement=${BENCH_PLACEMENT:-pin}
# The last processor: the first one takes most interrupts.
pin=()
[ "$placement" = pin ] && pin=(taskset -c "$(($(nproc) - 1))")
"${pin[@]}" dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/bus" ] && break; sleep 0.05; done
export ZV_BENCH_DBUS_ADDRESS="unix:path=$work/bus"

busy=()
start_busy() {
  [ "$placement" = busy ] || return 0
  for _ in $(seq "$(nproc)"); do
    nice -n 19 bash -c 'while :; do :; done' &
    busy+=($!)
  done
}
stop_busy() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy=()
}
trap 'stop_busy; cleanup' EXIT

bench() { # bench <name> <binary> <filter> [placement prefix...]
  # The servers these spawn print to standard output: the figures go to a file.
  # Pinned, a benchmark's servers inherit its processor.
  local name=$1 binary=$2 filter=$3
  shift 3
  local place=("${pin[@]}")
  [ $# -gt 0 ] && place=("$@")
  "${place[@]}" "$build/$binary" --benchmark_filter="$filter" --benchmark_out_format=json \
    --benchmark_out="$work/$name.$round.json" >/dev/null 2>&1 || true
}

# The loaded runs: stress-ng on every processor, no pinning.
loaded() {
  [ "$load" = 1 ] && command -v stress-ng >/dev/null || return 0
  stress-ng --cpu "$(nproc)" --switch "$(nproc)" --timeout 600 >/dev/null 2>&1 &
  local stress=$!
  sleep 1
  bench ours2load fbkit/client/bench/dsysmost_bench 'BM_ProcessRoundTrip' env
  bench sdbusload platform/qrvi/bench/sdbus_bench 'BM_SdBusDirectRoundTrip' env
  kill "$stress" 2>/dev/null || true
  wait "$stress" 2>/dev/null || true
}

preload() { # preload <name> <library or empty> <count> [environment...]
  local name=$1 lib=$2 count=$3; shift 3
  if [ -n "$lib" ] && [ ! -e "$lib" ]; then return; fi
  env "$@" ${lib:+LD_PRELOAD=$lib} taskset -c "$(($(nproc) - 1))" \
    "$build/guardheap/bench/guardheap_alloc_pairs" "$count" 64 \
    2>/dev/null | tail -1 >>"$work/alloc.$name.$round" || true
}
keep_least() { # keep_least <name>: the round's figure is the least of its runs
  [ -f "$work/alloc.$1.$round" ] || return 0
  grep -E '^[0-9.]+$' "$work/alloc.$1.$round" | sort -g | head -1 >>"$work/alloc.$1" || true
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for round in $(seq "$rounds"); do
  echo "round $round of $rounds" >&2
  start_busy
  bench ours2 fbkit/client/bench/dsysmost_bench 'BM_Process'
  bench sdbus platform/qrvi/bench/sdbus_bench '.'
  bench unix platform/qrvi/bench/unix_socket_bench '.'
  bench ours4 tools/mostsim/bench/mostsim_roundtrip_bench '.'
  # Processor times and instruction-free ratios: pinned like the rest.
  bench scale tools/mostsim/bench/mostsim_scale_bench '.'
  bench big fbkit/fblock/bench/fbkit_big_fblock_bench '.'
  stop_busy
  loaded
  bench floor guardheap/bench/guardheap_bench 'Floor|size:4096/side:1'
  # A loop of pairs only gets slower from what else runs (a neighbour on the
  # processor, the host): every run on the same processor, the C library and
  # this allocator in turn, three times, and the least of each kept.
  for _ in 1 2 3; do
    preload libc "" "$pairs"
    preload guardheap "$build/guardheap/libguardheap.so" "$pairs"
  done
  keep_least libc
  keep_least guardheap
  # Both map every block; freed blocks are given back (not kept protected,
  # which would run out of mappings) as this allocator does.
  preload efence /usr/lib/libefence.so $((pairs / 100)) EF_PROTECT_FREE=0
  preload duma /usr/lib/libduma.so $((pairs / 100)) DUMA_PROTECT_FREE=0 DUMA_DISABLE_BANNER=1
  keep_least efence
  keep_least duma
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$work" "$rounds" "$load_before" "$load_after" "$placement" <<'PY'
import json, os, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])

def runs(prefix, name):
    out = []
    for r in range(1, rounds + 1):
        path = os.path.join(work, f"{prefix}.{r}.json")
        try:
            data = json.load(open(path))
        except (OSError, ValueError):
            continue
        for b in data.get("benchmarks", []):
            # A name ending in $ must match whole, else it is a prefix.
            matches = b["name"] == name[:-1] if name.endswith("$") else b["name"].startswith(name)
            if matches and not b.get("error_occurred"):
                out.append(b)
    return out

per_round = []

def med(prefix, name, field):
    values = [b[field] for b in runs(prefix, name) if field in b]
    per_round.append((f"{name} {field}", values))
    return statistics.median(values) if values else None

def alloc(name):
    try:
        values = [float(l) for l in open(os.path.join(work, "alloc." + name)) if l.strip()]
    except OSError:
        values = []
    per_round.append((f"alloc_pairs {name} ns", values))
    return statistics.median(values) if values else None

def fmt(v, unit=""):
    return "-" if v is None else f"{v:.2f}{unit}"

def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b

rows = []
ours2 = med("ours2", "BM_ProcessRoundTrip", "median_us")
ours2p99 = med("ours2", "BM_ProcessRoundTrip", "p99_us")
direct = med("sdbus", "BM_SdBusDirectRoundTrip", "median_us")
raw2 = med("unix", "BM_UnixSocketRoundTrip/", "median_us")
raw2epoll = med("unix", "BM_UnixSocketEpollRoundTrip/", "median_us")
ours4 = med("ours4", "BM_FktIDsRoundTripAcrossProcesses", "median_us")
daemon = med("sdbus", "BM_SdBusDaemonRoundTrip", "median_us")
raw4 = med("unix", "BM_UnixSocketRelayRoundTrip", "median_us")
raw4epoll = med("unix", "BM_UnixSocketEpollRelayRoundTrip", "median_us")
burst = med("ours2", "BM_ProcessBurst/1", "items_per_second")
plain = alloc("guardheap"); libc = alloc("libc")
efence = alloc("efence"); duma = alloc("duma")
# Processor time: both are system calls of the same thread, and on a shared
# machine the time spent preempted would swamp them.
guarded = med("floor", "BM_GuardheapMallocFree/size:4096/side:1", "cpu_time")
floor = med("floor", "BM_MapProtectUnmapFloor", "cpu_time")

print(f"medians of {rounds} interleaved rounds; round trips placed: {sys.argv[5]}; load average before {sys.argv[3]}, after {sys.argv[4]}")
print()
print("| path | ours | peer | peer figure | ratio | target |")
print("|---|---|---|---|---|---|")
print(f"| 2 hops, DSYSMOSTServer round trip | {fmt(ours2,' us')} | sd-bus direct | {fmt(direct,' us')} | {fmt(ratio(ours2,direct))} | <= 0.85 |")
print(f"| 2 hops | | raw Unix socket | {fmt(raw2,' us')} | {fmt(ratio(ours2,raw2))} | |")
print(f"| 2 hops | | raw Unix socket, each read after epoll_wait | {fmt(raw2epoll,' us')} | {fmt(ratio(ours2,raw2epoll))} | |")
print(f"| 2 hops, 99th percentile | {fmt(ours2p99,' us')} | our median | {fmt(ours2,' us')} | {fmt(ratio(ours2p99,ours2))} | <= 3 (quiet machine) |")
print(f"| 4 hops, FktIDs through mostsim | {fmt(ours4,' us')} | sd-bus via dbus-daemon | {fmt(daemon,' us')} | {fmt(ratio(ours4,daemon))} | <= 0.5 |")
print(f"| 4 hops | | raw relay | {fmt(raw4,' us')} | {fmt(ratio(ours4,raw4))} | |")
print(f"| 4 hops | | raw relay, each read after epoll_wait or poll | {fmt(raw4epoll,' us')} | {fmt(ratio(ours4,raw4epoll))} | |")
print(f"| burst of 100 as one vector request | {fmt(burst and burst/1000,' k msg/s')} | | | | >= 500 k msg/s |")
print(f"| malloc(64)/free, libguardheap unguarded | {fmt(plain,' ns')} | C library | {fmt(libc,' ns')} | {fmt(ratio(plain,libc))} | <= 1.15 |")
print(f"| malloc(4096)/free guarded | {fmt(guarded,' ns')} | mmap/mprotect/munmap floor | {fmt(floor,' ns')} | {fmt(ratio(guarded,floor))} | <= 1.1 |")
print(f"| malloc(64)/free, Electric Fence | {fmt(efence,' ns')} | C library | {fmt(libc,' ns')} | {fmt(ratio(efence,libc))} | |")
print(f"| malloc(64)/free, DUMA | {fmt(duma,' ns')} | C library | {fmt(libc,' ns')} | {fmt(ratio(duma,libc))} | |")

# How cost grows: each figure beside the same figure of the smallest network
# of the same run.
fan1 = med("scale", "BM_FanOut/listeners:1/", "cpu_ns_per_status")
fanN = med("scale", "BM_FanOut/listeners:100/", "cpu_ns_per_status")
last1 = med("scale", "BM_FanOut/listeners:1/", "last_listener_us")
lastN = med("scale", "BM_FanOut/listeners:100/", "last_listener_us")
rawN = med("scale", "BM_RawFanOut/listeners:100/", "last_listener_us")
route2 = med("scale", "BM_RoutingAmongClients/clients:2/", "mostsim_ns_per_trip")
routeN = med("scale", "BM_RoutingAmongClients/clients:1000/", "mostsim_ns_per_trip")
regFirst = med("scale", "BM_RoutingAmongClients/clients:1000/", "register_first_ns")
regLast = med("scale", "BM_RoutingAmongClients/clients:1000/", "register_last_ns")
rss = med("scale", "BM_RoutingAmongClients/clients:1000/", "mostsim_rss_kib")
print(f"| a Status to 100 listener processes, processor time per Status | {fmt(fanN and fanN/1000,' us')} | to 1 listener | {fmt(fan1 and fan1/1000,' us')} | {fmt(ratio(fanN,fan1))} | <= 1.2 |")
print(f"| the 100th listener has it | {fmt(lastN,' us')} | the only listener | {fmt(last1,' us')} | {fmt(ratio(lastN,last1))} | <= 20 |")
print(f"| the 100th listener has it | | raw fan-out, one write to each of 100 processes | {fmt(rawN,' us')} | {fmt(ratio(lastN,rawN))} | |")
print(f"| mostsim processor time per FktIDs round trip, 1000 clients | {fmt(routeN and routeN/1000,' us')} | 2 clients | {fmt(route2 and route2/1000,' us')} | {fmt(ratio(routeN,route2))} | <= 1.2 |")
print(f"| registering one of the last fifty of 1000 clients | {fmt(regLast and regLast/1000,' us')} | one of the first fifty | {fmt(regFirst and regFirst/1000,' us')} | {fmt(ratio(regLast,regFirst))} | <= 2 |")
print(f"| mostsim resident memory, 1000 clients | {fmt(rss and rss/1024,' MiB')} | | | | < 50 MiB |")
for name in ("BM_SetThroughHandler", "BM_AutomaticGet", "BM_FktIDsGet"):
    small = med("big", f"{name}/functions:10$", "cpu_time")
    large = med("big", f"{name}/functions:4000$", "cpu_time")
    print(f"| FBlock of 4000 properties, {name[3:]} | {fmt(large,' ns')} | 10 properties | {fmt(small,' ns')} | {fmt(ratio(large,small))} | <= 1.2 |")
perProperty = med("big", "BM_MemoryPerProperty", "bytes_per_property")
print(f"| memory per single number property (function, parameters, one listener) | {fmt(perProperty,' B')} | | | | <= 1024 B |")
loaded2 = med("ours2load", "BM_ProcessRoundTrip", "median_us")
loaded2p99 = med("ours2load", "BM_ProcessRoundTrip", "p99_us")
loadedDirect = med("sdbusload", "BM_SdBusDirectRoundTrip", "median_us")
loadedDirectP99 = med("sdbusload", "BM_SdBusDirectRoundTrip", "p99_us")
print(f"| 2 hops under stress-ng, median | {fmt(loaded2,' us')} | sd-bus direct, same load | {fmt(loadedDirect,' us')} | {fmt(ratio(loaded2,loadedDirect))} | <= 1.0 |")
print(f"| 2 hops under stress-ng, 99th percentile | {fmt(loaded2p99,' us')} | sd-bus direct, same load | {fmt(loadedDirectP99,' us')} | {fmt(ratio(loaded2p99,loadedDirectP99))} | <= 1.0 |")
print()
print("the growth rows time a shared machine's processor; scripts/count-scaling.sh counts their instructions instead")
print()
print("each round:")
for label, values in per_round:
    print(f"  {label}: " + " ".join(f"{v:.4g}" for v in values))
PY
