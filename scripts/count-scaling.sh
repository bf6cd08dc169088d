#!/usr/bin/env bash
# count-scaling.sh: how the cost of one operation grows with the network,
# in instructions counted by callgrind (only inside the benchmarks' counted
# sections, so set-up is left out). Each figure is the total divided by the
# fixed number of iterations; the ratio is to the smallest network of its
# row. Across processes (mostsim among many clients, a Status to many
# listener processes) the bench zeroes and dumps the other processes' counts
# around its measured part, and the figure is summed over the processes
# named. Unlike a timing it does not move with the machine's load.
#
#   BUILD=build/release N=2000 bash scripts/count-scaling.sh
#
# The last two rows trace one listener process with lackey (valgrind) and
# count the pages, and the 64-byte lines, of code and data it touches per
# Status.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/release}
n=${N:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() { # count <binary> <benchmark> <iterations>: instructions per iteration
  local out="$work/cg.out"
  rm -f "$out"
  ZV_BENCH_ITERATIONS=$3 valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
    "$build/$1" --benchmark_filter="^$2(/iterations:[0-9]+)?\$" >/dev/null 2>&1 || true
  if [ -f "$out" ]; then
    awk -v n="$3" '/^(summary|totals):/ {print int($2 / n); exit}' "$out"
  else
    echo 0
  fi
}

row() { # row <label> <binary> <benchmark> <argument name> <iterations> <sizes...>
  local label=$1 binary=$2 bench=$3 arg=$4 iterations=$5 base="" line
  shift 5
  line="| $label |"
  for size in "$@"; do
    local per
    per=$(count "$binary" "$bench/$arg:$size" "$iterations")
    [ -z "$base" ] && base=$per
    line+=" $per"
    [ "$size" != "$1" ] && line+=" ($(awk -v a="$per" -v b="$base" 'BEGIN {printf "%.2f", b ? a / b : 0}')x)"
    line+=" |"
  done
  echo "$line"
}

echo "| instructions per operation | small | middle | large |"
echo "|---|---|---|---|"
row "mostsim core: command + answer, 2/100/1000 clients" tools/mostsim/bench/mostsim_routing_bench \
  BM_RouteAmongClients clients "$n" 2 100 1000
row "mostsim core: registering the n-th client, 1/100/1000" tools/mostsim/bench/mostsim_routing_bench \
  BM_RegisterNthClient clients 50 1 100 1000
for bench in BM_SetThroughHandler BM_AutomaticGet BM_FktIDsGet; do
  row "FBlock $bench, 10/1000/4000 functions" fbkit/fblock/bench/fbkit_big_fblock_bench \
    "$bench" functions "$n" 10 1000 4000
done
row "controller: a Status to one of 10/4000 shadows" fbkit/controller/bench/fbkit_controller_bench \
  BM_StatusToShadow functions "$n" 10 4000

# run_counted <benchmark> <iterations>: runs one benchmark of the scaling
# bench under callgrind. The bench zeroes the other processes' counts before
# each counted part and dumps them after it under the part's name
# (callgrind_control): "measured", and for 1000 clients also
# "register_first" and "register_last", so each dump holds its part alone.
run_counted() {
  rm -f "$work"/pc.*
  ZV_CALLGRIND_CONTROL=1 ZV_BENCH_ITERATIONS=$2 valgrind --tool=callgrind --trace-children=yes \
    --trace-children-skip="/bin/sh,*/callgrind_control" \
    --callgrind-out-file="$work/pc.%p" "$build/tools/mostsim/bench/mostsim_scale_bench" \
    --benchmark_filter="^$1(/iterations:[0-9]+)?/real_time\$" >/dev/null 2>&1 || true
}

# part_count <part> <divisor> <process names...>: the instructions of the
# named processes in the last run's counted part, divided by <divisor>.
part_count() {
  local part=$1 divisor=$2 sum=0 name f
  shift 2
  for name in "$@"; do
    for f in "$work"/pc.*.*; do
      [ -f "$f" ] || continue
      if grep -q "^desc: Trigger: dump $part\$" "$f" && grep -q "^cmd:.*$name" "$f"; then
        sum=$((sum + $(awk '/^(summary|totals):/ {print $2; exit}' "$f")))
      fi
    done
  done
  echo $((sum / divisor))
}

process_row() { # process_row <label> <benchmark> <argument name> <iterations> <divide by size: 0/1> <names> <sizes...>
  local label=$1 bench=$2 arg=$3 iterations=$4 divide=$5 names=$6 base="" line
  shift 6
  line="| $label |"
  for size in "$@"; do
    local per
    run_counted "$bench/$arg:$size" "$iterations"
    # shellcheck disable=SC2086
    per=$(part_count measured "$iterations" $names)
    [ "$divide" = 1 ] && per=$((per / size))
    [ -z "$base" ] && base=$per
    line+=" $per"
    [ "$size" != "$1" ] && line+=" ($(awk -v a="$per" -v b="$base" 'BEGIN {printf "%.2f", b ? a / b : 0}')x)"
    line+=" |"
  done
  echo "$line"
}

process_row "mostsim process: FktIDs round trip, 2/100/1000 clients" BM_RoutingAmongClients clients \
  "${PROCESS_N:-500}" 0 "mostsim/mostsim" 2 100 1000
# The 1000-client run above also counted registering the first and the last
# fifty fillers (client and FBlock each).
first=$(part_count register_first 50 mostsim/mostsim)
last=$(part_count register_last 50 mostsim/mostsim)
echo "| mostsim process: registering one of the first / the last fifty of 1000 clients | $first | | $last ($(awk -v a="$last" -v b="$first" 'BEGIN {printf "%.2f", b ? a / b : 0}')x) |"
process_row "a Status to 1/10 listener processes, per Status (mostsim, FBlock, listeners)" BM_FanOut listeners \
  "${FANOUT_N:-50}" 1 "mostsim/mostsim demo_fblock --listen" 1 10

# The pages of code and of data one listener process touches for a Status,
# and the cache lines in them, from lackey's trace of every access, cut at
# the mark the listener leaves when it has the Status (the last whole Status
# of a short run). With many listeners on one processor each of these pages
# is a TLB entry and each line a miss, since the others pushed them out.
work_pages=$work/pages
mkdir -p "$work_pages"
ZV_BENCH_ITERATIONS=6 ZV_LISTENER_WRAPPER="$(command -v valgrind) --tool=lackey --trace-mem=yes --log-file=$work_pages/lk.%p" \
  "$build/tools/mostsim/bench/mostsim_scale_bench" --benchmark_filter='^BM_FanOut/listeners:1/' >/dev/null 2>&1 || true
python3 - "$work_pages" <<'PY'
import glob, sys

def footprint(code, data):
    """Distinct pages of code and of data, then distinct 64-byte lines of each."""
    return tuple(len({a >> shift for a in addresses})
                 for shift in (12, 6) for addresses in (code, data))

def footprint_per_status(path):
    spans, code, data = [], None, None
    for line in open(path, errors="ignore"):
        if "zv-counted-mark" in line:
            if code is not None:
                spans.append(footprint(code, data))
            code, data = set(), set()
        elif code is not None and line[:2].strip() in ("I", "L", "S", "M"):
            kind = line[:2].strip()
            try:
                address = int(line[3:].split(",")[0], 16)
            except ValueError:
                continue
            (code if kind == "I" else data).add(address)
    return spans[-1] if spans else None

for path in glob.glob(sys.argv[1] + "/lk.*"):
    found = footprint_per_status(path)
    if found:
        print(f"| a listener process: pages touched per Status | code {found[0]} | data {found[1]} |")
        print(f"| a listener process: cache lines touched per Status | code {found[2]} | data {found[3]} |")
        break
else:
    print("| a listener process: pages touched per Status | - | - |")
PY
