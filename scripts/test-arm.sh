#!/usr/bin/env bash
# Builds the libraries and their unit tests for 32-bit ARM (armhf) with
# Debian's cross toolchain and runs the tests under qemu-user:
#   scripts/test-arm.sh            every unit test
#   scripts/test-arm.sh --ci       the subset CI runs (see ZV_ARM_CI_TARGETS)
# The build goes to build/arm (ZV_ARM_BUILD to change it) with ZV_JOBS jobs
# (default 2). Ends with CTest's closing line; the exit status is CTest's.
#
# Not run under emulation:
#  - packaging_install_test: it builds and runs a consumer application with
#    the host's compiler against the installed tree, which is armhf here.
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
# controller unit tests. Together they cover the code whose layout or
# arithmetic depends on the width of size_t, long, time_t and pointers.
ZV_ARM_CI_TARGETS=(
  basalt_text_test basalt_event_test basalt_timer_test
  qrvi_stream_test qrvi_socket_transport_test
  qrvscope_multicore_tests qrvscope_filter_tests mtrace_reader_tests
  fbkit_params_tests fbkit_dsysmost_tests fbkit_most_client_tests
  fbkit_fblock_tests fbkit_property_tests fbkit_method_tests fbkit_controller_tests
  sockweave_io_test sockweave_socket_test
)

targets=()
[ "${1:-}" = --ci ] && targets=("${ZV_ARM_CI_TARGETS[@]}")

dir=${ZV_ARM_BUILD:-build/arm}
jobs=${ZV_JOBS:-2}
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/armhf-toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DZV_BUILD_BENCH=OFF >/dev/null || exit 1
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}" || exit 1
else
  cmake --build "$dir" -j "$jobs" || exit 1
fi

# A subset build leaves the other test binaries unbuilt; CTest names each
# of them <target>_NOT_BUILT.
(cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 -E '^(packaging_install_test|.*_NOT_BUILT)$')
