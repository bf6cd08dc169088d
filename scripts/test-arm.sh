#!/usr/bin/env bash
# Builds the libraries and their unit tests for 32-bit ARM (armhf) with
# Debian's cross toolchain and runs the tests under qemu-user:
#   scripts/test-arm.sh            every unit test
#   scripts/test-arm.sh --ci       the subset CI runs (see ZV_ARM_CI_TARGETS)
# The build goes to build/arm, or build/arm-ci for the subset (ZV_ARM_BUILD to
# change it), with ZV_JOBS jobs
# (default 2). With ZV_HOST_BUILD naming a built x86-64 tree, the demo
# network also runs with programs of both builds (scripts/arm-interop.sh).
# Ends with CTest's closing line; the exit status is 0 when all passed.
#
# Not run under emulation (the CTest names in $not_emulated below):
#  - packaging_install_test: it builds and runs a consumer application with
#    the host's compiler against the installed tree, which is armhf here.
#  - layers and fbkit_exports: checks of the sources and of libfbkit's
#    exports by the host's Python, which CTest would start under the
#    emulator; the host build runs them.
#  - SocketTransferTest.RecvAndSendAreRepeatedAfterSignals: it signals a
#    thread once /proc/<tid>/syscall shows it blocked in recvfrom or sendto;
#    under qemu-user that file shows the host's system call numbers, so the
#    signals never come and the call waits for ever.
#  - DSYSMOSTProcess.ForkedChildServesWithoutTheParentsSockets: a child
#    forked from a threaded process starts threads of its own, which
#    qemu-user 7.2 cannot do (it stops on an assertion in the child).
#  - CrossProcessTraceTest.FilterSwitchedOnAtRunTimeTracesCountsRecordsAndPersists:
#    qemu-user now and then hands a process-directed SIGTERM to a thread that
#    blocks it instead of the thread waiting for it, so the emulated server
#    it stops does not end (a second SIGTERM ends it).
#  - GuardHeapLayoutTest.FreeUnmapsTheWholeThreePageMapping and
#    GuardHeapSettingsTest.IllegalSideAtAllocationEndsTheProcess: qemu-user
#    keeps the 32-bit guest's address space reserved, so pages the allocator
#    unmapped still look mapped to the probe.
#  - GuardHeapRealProgramsTest.RunUnchangedWithEveryBlockGuarded: it preloads
#    the allocator into the host's own programs (sh, sort, python3, git),
#    which cannot load an armhf library.
#  - ToolkitTest.ProcessNamesArgumentsAndInfo and
#    ToolkitTest.ProcessesWithMoreThan500ThreadsAreSkipped: qemu-user makes up
#    the process's own /proc/<pid>/stat with the thread count and resident
#    size 0.
# OpenGL ES runs on Mesa's softpipe: llvmpipe's generated code samples
# textures wrongly under qemu-user (every column reads column 0), while the
# same tests pass on softpipe.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
ZV_ARM=1 bash scripts/install-deps.sh || exit 1

# Tests that start other armhf programs (servers, tools, helpers) need the
# kernel to hand those to qemu-arm as well: register it with binfmt_misc
# (needs root; without it those tests fail to start their children).
binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e "$binfmt/qemu-arm" ] && [ "$(id -u)" -eq 0 ]; then
  [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt" || true
  [ -e "$binfmt/register" ] && cat /usr/lib/binfmt.d/qemu-arm.conf >"$binfmt/register" || true
fi
[ -e "$binfmt/qemu-arm" ] || echo "test-arm: qemu-arm is not registered with binfmt_misc; tests that start armhf programs will fail" >&2

# The subset CI builds and runs: the wire codecs and middleware streams,
# the parameter types, the trace records and the client, FBlock and
# controller unit tests, and the monitor plug-in's command parsing. Together
# they cover the code whose layout or arithmetic depends on the width of
# size_t, long, time_t and pointers.
ZV_ARM_CI_TARGETS=(
  basalt_text_test basalt_event_test basalt_timer_test basalt_plain_syscall_test
  qrvi_stream_test qrvi_socket_transport_test
  qrvscope_multicore_tests qrvscope_filter_tests mtrace_reader_tests
  fbkit_params_tests fbkit_dsysmost_tests fbkit_most_client_tests
  fbkit_dsysmost_arch_tests fbkit_fblock_tests fbkit_property_tests fbkit_method_tests
  fbkit_controller_tests sockweave_io_test sockweave_socket_test memgauge_tests
)
host=${ZV_HOST_BUILD:-}
[ -n "$host" ] && [ ! -x "$host/tools/mostsim/mostsim" ] && { echo "test-arm: no mostsim in $host" >&2; exit 1; }

targets=()
if [ "${1:-}" = --ci ]; then
  targets=("${ZV_ARM_CI_TARGETS[@]}")
  [ -n "$host" ] && targets+=(mostcall demo_fblock)
fi

# The subset has a tree of its own: CTest would also list the test binaries
# a full run left behind, built against older libraries.
dir=${ZV_ARM_BUILD:-build/arm}
[ "${1:-}" = --ci ] && dir=${ZV_ARM_BUILD:-build/arm-ci}
jobs=${ZV_JOBS:-2}
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/armhf-toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DZV_BUILD_BENCH=OFF >/dev/null || exit 1
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}" || exit 1
else
  cmake --build "$dir" -j "$jobs" || exit 1
fi

interop=0
if [ -n "$host" ]; then
  bash scripts/arm-interop.sh "$host" "$dir" || interop=1
fi

# A subset build leaves the other test binaries unbuilt; CTest names each
# of them <target>_NOT_BUILT.
not_emulated='packaging_install_test|layers|fbkit_exports|SocketTransferTest\.RecvAndSendAreRepeatedAfterSignals'
not_emulated+='|DSYSMOSTProcess\.ForkedChildServesWithoutTheParentsSockets'
not_emulated+='|CrossProcessTraceTest\.FilterSwitchedOnAtRunTimeTracesCountsRecordsAndPersists'
not_emulated+='|GuardHeapLayoutTest\.FreeUnmapsTheWholeThreePageMapping'
not_emulated+='|GuardHeapSettingsTest\.IllegalSideAtAllocationEndsTheProcess'
not_emulated+='|GuardHeapRealProgramsTest\.RunUnchangedWithEveryBlockGuarded'
not_emulated+='|ToolkitTest\.ProcessNamesArgumentsAndInfo|ToolkitTest\.ProcessesWithMoreThan500ThreadsAreSkipped'
export GALLIUM_DRIVER=softpipe
(cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 -E "^($not_emulated|.*_NOT_BUILT)\$")
status=$?
[ "$status" -eq 0 ] && [ "$interop" -eq 0 ]
