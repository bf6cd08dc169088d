#!/usr/bin/env bash
# Installs what is missing, builds the API reference and runs every test:
#   0. the API reference (scripts/docs.sh), which fails on an undocumented
#      public member; the house format and the layer table (scripts/check.sh),
#   1. a normal build with all unit tests (among them the install test, which
#      installs into a temporary prefix and builds an application against it),
#   2. the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
#   3. the threaded tests under ThreadSanitizer,
#   4. every libFuzzer target for a short time (FUZZ_SECONDS, default 6), one
#      per core at a time,
#   5. a subset of the unit tests built for 32-bit ARM and run under qemu-user,
#      and the demo network with programs of both builds (scripts/test-arm.sh).
# ZV_DEB_TEST=1 (as root) adds the Debian packages: built, installed with dpkg,
# used and purged again (packaging/deb_test.sh).
# Ends with one line "N passed, N failed" over all test runs.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh || exit 1

passed=0; failed=0
record() { # record <ctest log>
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -1)
  if [ -z "$line" ]; then failed=$((failed + 1)); return; fi
  local total bad
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad)); failed=$((failed + bad))
}
run_ctest() { # run_ctest <build dir> <log> [ctest args...]
  local dir=$1 log=$2; shift 2
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 300 "$@") 2>&1 | tee "$log"
  record "$log"
}

out=build/logs; mkdir -p "$out"

# Line tables are all a sanitizer report or a crash needs, and they compile a
# third faster than full debug information. The sanitizer builds use clang,
# which builds them about twice as fast as gcc and adds its own checks; the
# plain build stays with gcc, the compiler of the packages.
# CI's warnings (hidden virtuals too) fail the build.
lines=(-DZV_WERROR=ON -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
       "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")

echo "== API reference"
if bash scripts/docs.sh build/docs; then passed=$((passed + 1)); else failed=$((failed + 1)); fi

echo "== format and layers"
if CHECK_BASE=all CHECK_BUILD=0 bash scripts/check.sh; then passed=$((passed + 1)); else failed=$((failed + 1)); fi

echo "== unit tests"
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines[@]}" || exit 1
run_ctest build/release "$out/release.log"

if [ "${ZV_QUICK:-0}" != 1 ]; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
  CC=clang CXX=clang++ bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug \
    -DZV_SANITIZE=address,undefined -DZV_BUILD_BENCH=OFF "${lines[@]}" || exit 1
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_ctest build/asan "$out/asan.log" -LE nosan

  echo "== ThreadSanitizer (threaded tests)"
  CC=clang CXX=clang++ ZV_TARGETS_FROM=threaded_tests.txt bash scripts/build.sh build/tsan \
    -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=thread -DZV_BUILD_BENCH=OFF "${lines[@]}" || exit 1
  TSAN_OPTIONS=halt_on_error=1 run_ctest build/tsan "$out/tsan.log" -L threaded -LE nosan

  echo "== fuzz targets"
  CC=clang CXX=clang++ ZV_TARGETS_FROM=fuzzers.txt bash scripts/build.sh build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZV_BUILD_FUZZ=ON -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF "${lines[@]}" || exit 1
  # Targets run side by side (one per core); each reports in list order
  # afterwards, so the log reads the same however they interleave.
  secs=${FUZZ_SECONDS:-6}
  fuzz_one() { # fuzz_one <target>: leaves "$out/fuzz-<target>.rc"
    local target=$1 exe corpus seeds
    exe=$(find build/fuzz -type f -name "$target" -perm -u+x | head -1)
    corpus="$out/corpus-$target"; mkdir -p "$corpus"
    seeds=$(find . -path ./build -prune -o -type d -name "${target}_seeds" -print | head -1)
    # Undefined behaviour stops the target: otherwise it is only printed. An
    # input that runs for 25 s is a hang and fails the target (libFuzzer's own
    # limit is 20 minutes, and the time budget is only checked between inputs).
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$exe" -max_total_time="$secs" -timeout=25 -print_final_stats=0 \
      "$corpus" ${seeds:+"$seeds"} >"$out/fuzz-$target.log" 2>&1
    echo $? >"$out/fuzz-$target.rc"
  }
  mapfile -t fuzzers < <(grep -v '^$' build/fuzz/fuzzers.txt)
  for target in "${fuzzers[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n; done
    rm -f "$out/fuzz-$target.rc"
    fuzz_one "$target" &
  done
  wait
  for target in "${fuzzers[@]}"; do
    if [ "$(cat "$out/fuzz-$target.rc" 2>/dev/null)" = 0 ]; then
      echo "fuzz $target: ok"; passed=$((passed + 1))
    else
      echo "fuzz $target: FAILED"; tail -30 "$out/fuzz-$target.log"; failed=$((failed + 1))
    fi
  done
fi

if [ "${ZV_QUICK:-0}" != 1 ] && [ "${ZV_ARM_TEST:-1}" = 1 ]; then
  # The libraries on the unit's processor: built for 32-bit ARM, the CI
  # subset of the unit tests run under qemu-user, and the demo network with
  # its programs of both builds (scripts/test-arm.sh without --ci runs every
  # unit test). ZV_ARM_TEST=0 leaves it out.
  echo "== armhf (32-bit ARM) unit tests under emulation"
  ZV_HOST_BUILD=build/release bash scripts/test-arm.sh --ci 2>&1 | tee "$out/arm.log"
  record "$out/arm.log"
  interop=$(grep -E '^interop: [0-9]+ passed, [0-9]+ failed$' "$out/arm.log" | tail -1)
  if [ -n "$interop" ]; then
    passed=$((passed + $(sed -E 's/interop: ([0-9]+) passed.*/\1/' <<<"$interop")))
    failed=$((failed + $(sed -E 's/.* ([0-9]+) failed$/\1/' <<<"$interop")))
  else
    failed=$((failed + 1))
  fi
fi

if [ "${ZV_DEB_TEST:-0}" = 1 ]; then
  echo "== Debian packages"
  bash scripts/build.sh build/deb -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF || exit 1
  if bash packaging/deb_test.sh build/deb; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
fi

echo "total: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
