#!/usr/bin/env bash
# Installs a build tree into a temporary prefix and uses it as another project
# would: checks the versioned shared objects and what they export, builds the
# consumer application once through find_package(zvunit) and once through
# pkg-config, runs both, builds the getting-started guide's code (through
# find_package, with PNG and ZLIB out of reach, as fbkit needs neither) and
# the demo examples (through pkg-config) as they are, runs the guide's FBlock
# and controller against the installed mostsim, and runs the installed tools.
#   install_test.sh BUILD_DIR VERSION
# Leaves nothing behind; exit status 0 when every check passed.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
version=$2
major=${version%%.*}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zvunit-install-test.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "install test: $*" >&2; exit 1; }

echo "== install into a temporary prefix"
cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install failed"; }
pc=$(find "$tmp/prefix" -name fbkit.pc -print -quit)
[ -n "$pc" ] || fail "no fbkit.pc installed"
pcdir=$(dirname "$pc")
libdir=$(dirname "$pcdir")

echo "== versioned shared objects"
for lib in fbkit qrvscope sockweave framesentry imgshare frametap memgauge guardheap fbkit_testing zvappsupport; do
  real="$libdir/lib$lib.so.$version"
  [ -f "$real" ] && [ ! -L "$real" ] || fail "$real missing"
  [ "$(readlink "$libdir/lib$lib.so.$major")" = "lib$lib.so.$version" ] || fail "lib$lib.so.$major is no link to lib$lib.so.$version"
  [ "$(readlink "$libdir/lib$lib.so")" = "lib$lib.so.$major" ] || fail "lib$lib.so is no link to lib$lib.so.$major"
  soname=$(readelf -d "$real" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  [ "$soname" = "lib$lib.so.$major" ] || fail "lib$lib SONAME is '$soname'"
  [ -f "$pcdir/$lib.pc" ] || fail "$lib.pc missing"
done

echo "== exported symbols of the C-interface libraries"
exported() { nm -D --defined-only "$1" | awk '{print $3}'; }
bad=$(exported "$libdir/libframetap.so.$major" | grep -v '^capture_' || true)
[ -z "$bad" ] || fail "libframetap exports more than the capture API: $bad"
bad=$(exported "$libdir/libmemgauge.so.$major" | grep '^_Z' || true)
[ -z "$bad" ] || fail "libmemgauge exports C++ symbols: $bad"
exported "$libdir/libmemgauge.so.$major" | grep -qx plugin_cb_main || fail "libmemgauge lost plugin_cb_main"

mkdir -p "$tmp/src"
cp "$here"/consumer/* "$tmp/src/"
cxx=${CXX:-c++}

echo "== find_package(zvunit)"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$tmp/src" -B "$tmp/cmake-build" "${generator[@]}" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$tmp/prefix" -DCMAKE_BUILD_TYPE=Release >"$tmp/cmake.log" 2>&1 \
  || { cat "$tmp/cmake.log"; fail "configuring the consumer failed"; }
cmake --build "$tmp/cmake-build" >>"$tmp/cmake.log" 2>&1 || { cat "$tmp/cmake.log"; fail "building the consumer failed"; }
"$tmp/cmake-build/consumer" || fail "the consumer built through find_package failed"

echo "== pkg-config"
export PKG_CONFIG_PATH="$pcdir"
[ "$(pkg-config --modversion fbkit)" = "$version" ] || fail "pkg-config --modversion fbkit"
for lib in fbkit qrvscope sockweave framesentry imgshare frametap memgauge guardheap fbkit_testing zvappsupport; do
  pkg-config --cflags --libs "$lib" >/dev/null || fail "pkg-config --cflags --libs $lib"
done
# shellcheck disable=SC2046
"$cxx" -std=c++17 -o "$tmp/consumer-pc" "$tmp/src/main.cpp" $(pkg-config --cflags --libs fbkit sockweave) \
  -Wl,-rpath,"$libdir" || fail "building the consumer through pkg-config failed"
"$tmp/consumer-pc" || fail "the consumer built through pkg-config failed"

echo "== the getting-started guide's code through find_package(zvunit COMPONENTS fbkit zvappsupport)"
cmake -S "$root/examples/getting_started" -B "$tmp/climate-build" "${generator[@]}" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$tmp/prefix" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON >"$tmp/climate.log" 2>&1 \
  || { cat "$tmp/climate.log"; fail "configuring the getting-started code failed"; }
cmake --build "$tmp/climate-build" >>"$tmp/climate.log" 2>&1 || { cat "$tmp/climate.log"; fail "building the getting-started code failed"; }
if [ -x "$tmp/climate-build/climate_test" ]; then
  "$tmp/climate-build/climate_test" >"$tmp/climate-test.log" 2>&1 || { cat "$tmp/climate-test.log"; fail "the guide's FBlock test failed"; }
fi

echo "== the demo examples as they are, through pkg-config and the installed fbkit-gen"
mkdir -p "$tmp/src/examples"
cp -r "$root/examples/demo_fblock" "$root/examples/demo_controller" "$tmp/src/examples/"
"$tmp/prefix/bin/fbkit-gen" "$tmp/src/examples/demo_fblock/demo.xml" --out "$tmp/src/demo_generated" \
  || fail "fbkit-gen of the demo's description failed"
# Both at once: each is one compiler run over its sources and its side of the
# generated code; without -DNDEBUG, unlike the libraries, as an application's
# debug build would be.
demo_pids=()
for demo in demo_fblock demo_controller; do
  generated=$([ "$demo" = demo_fblock ] && echo demo_fblock.cpp || echo demo_proxy.cpp)
  # shellcheck disable=SC2046
  "$cxx" -std=c++17 -o "$tmp/$demo" "$tmp/src/examples/$demo"/*.cpp \
    "$tmp/src/demo_generated/$generated" -I"$tmp/src" -I"$tmp/src/demo_generated" \
    $(pkg-config --cflags --libs fbkit zvappsupport) -Wl,-rpath,"$libdir" >"$tmp/$demo.log" 2>&1 &
  demo_pids+=($!)
done
for i in 0 1; do
  demo=$([ "$i" = 0 ] && echo demo_fblock || echo demo_controller)
  wait "${demo_pids[$i]}" || { cat "$tmp/$demo.log"; fail "building $demo through pkg-config failed"; }
done

echo "== the guide's FBlock and controller against the installed mostsim"
# A role of its own keeps this run apart from any other simulator on the machine.
role="zvunit-install-test-$$"
# wait_for <file> <text>: until text shows up in file, at most 60 s.
wait_for() {
  for _ in $(seq 600); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
"$tmp/prefix/bin/mostsim" --role "$role" >"$tmp/mostsim.out" 2>&1 & pids+=($!)
wait_for "$tmp/mostsim.out" "serving role" || { cat "$tmp/mostsim.out"; fail "mostsim did not start"; }
"$tmp/climate-build/climate_fblock" --role "$role" >"$tmp/fblock.out" 2>&1 & pids+=($!)
timeout 120 "$tmp/climate-build/climate_controller" --role "$role" --set 27 --once >"$tmp/controller.out" 2>&1 \
  || { cat "$tmp/controller.out" "$tmp/fblock.out"; fail "the guide's controller did not finish its exchanges"; }
grep -q "temperature 27" "$tmp/controller.out" && grep -q "defrost done" "$tmp/controller.out" \
  || { cat "$tmp/controller.out"; fail "the guide's controller did not hear its Status and Defrost result"; }

echo "== installed tools"
for tool in mostcall mostsim zvtrace pxm fsnctl; do
  "$tmp/prefix/bin/$tool" --version | grep -qx "$tool (zvunit) $version" || fail "$tool --version"
done
[ -x "$tmp/prefix/bin/mtrace_reader" ] || fail "mtrace_reader not installed"
if command -v help2man >/dev/null; then
  for tool in mostcall mostsim zvtrace pxm fsnctl mtrace_reader; do
    [ -s "$tmp/prefix/share/man/man1/$tool.1" ] || fail "no man page of $tool"
  done
fi
for tool in mostcall mostsim; do
  [ -s "$tmp/prefix/share/bash-completion/completions/$tool" ] || fail "no bash completion of $tool"
done
[ -n "$(find "$tmp/prefix" -path '*/wireshark/plugins/mostsim.lua')" ] || fail "no Wireshark dissector"


echo "== one layout whatever the build type"
# An application's own build type decides NDEBUG in the installed headers it
# includes; the libraries were built with theirs. Every public class must
# have the same size either way.
bash "$here/public_class_sizes.sh" "$tmp/prefix/include/zvunit" >"$tmp/class_sizes.cpp" || fail "listing the public classes failed"
for type in Debug Release; do
  cmake -S "$tmp/src" -B "$tmp/build-$type" "${generator[@]}" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$tmp/prefix" -DCMAKE_BUILD_TYPE=$type -DZV_CLASS_SIZES_SOURCE="$tmp/class_sizes.cpp" \
    >"$tmp/cmake-$type.log" 2>&1 || { cat "$tmp/cmake-$type.log"; fail "configuring the $type consumer failed"; }
  cmake --build "$tmp/build-$type" >>"$tmp/cmake-$type.log" 2>&1 \
    || { cat "$tmp/cmake-$type.log"; fail "building the $type consumer failed"; }
  "$tmp/build-$type/class_sizes" >"$tmp/sizes-$type" || fail "the $type class sizes failed"
done
[ "$(wc -l <"$tmp/sizes-Debug")" -gt 100 ] || fail "too few public classes measured"
diff "$tmp/sizes-Debug" "$tmp/sizes-Release" >"$tmp/sizes.diff" || { cat "$tmp/sizes.diff"; fail "public class sizes differ between Debug and Release"; }

echo "== a Debug-built application on a default desk network"
bash "$here/desk_app_test.sh" "$tmp/prefix/bin" "$tmp/build-Debug/desk_app" "$tmp/desk" || fail "the desk application check failed"
echo "install test: passed"
