#!/usr/bin/env bash
# Builds the Debian packages of a build tree, installs them with dpkg, uses
# them as another project would (find_package and pkg-config without any
# search path, an installed tool), then removes them and checks that nothing
# of theirs is left. Needs root; refuses to run when one of the packages is
# installed already, and removes what it installed on every path.
#   deb_test.sh BUILD_DIR    (configured with -DCMAKE_INSTALL_PREFIX=/usr)
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
packages=(libzvunit0 libzvunit-dev zvunit-tools)
fail() { echo "deb test: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root (dpkg -i)"
grep -q '^CMAKE_INSTALL_PREFIX:PATH=/usr$' "$build/CMakeCache.txt" || fail "$build is not configured for /usr"
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'installed'; then
    fail "$p is installed already; not touching it"
  fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zvunit-deb-test.XXXXXX")
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

echo "== packages"
(cd "$build" && cpack -G DEB -B "$tmp/debs" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack failed"; }
debs=()
for p in "${packages[@]}"; do
  deb=$(find "$tmp/debs" -maxdepth 1 -name "${p}_*.deb" -print -quit)
  [ -n "$deb" ] || fail "no package $p"
  debs+=("$deb")
done

echo "== dpkg -i"
installed=1
dpkg -i "${debs[@]}" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg -i failed"; }
files=$(dpkg -L "${packages[@]}")
ldconfig -p | grep -q 'libfbkit.so.0 ' || fail "libfbkit.so.0 is not known to the dynamic loader"
mostcall --version
mostsim --help >/dev/null || fail "mostsim --help"

echo "== find_package and pkg-config from /usr"
mkdir -p "$tmp/src"
cp "$here"/consumer/* "$tmp/src/"
cmake -S "$tmp/src" -B "$tmp/cmake-build" >"$tmp/cmake.log" 2>&1 && cmake --build "$tmp/cmake-build" >>"$tmp/cmake.log" 2>&1 \
  || { cat "$tmp/cmake.log"; fail "building the consumer through find_package failed"; }
"$tmp/cmake-build/consumer"
# shellcheck disable=SC2046
"${CXX:-c++}" -std=c++17 -o "$tmp/consumer-pc" "$tmp/src/main.cpp" $(pkg-config --cflags --libs fbkit sockweave) \
  || fail "building the consumer through pkg-config failed"
"$tmp/consumer-pc"

echo "== dpkg --purge"
dpkg --purge "${packages[@]}" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg --purge failed"; }
installed=0
left=""
while read -r f; do
  if [ -e "$f" ] && [ ! -d "$f" ]; then left+=" $f"; fi
  if [ -d "$f" ] && [[ "$f" == */zvunit* ]]; then left+=" $f/"; fi
done <<<"$files"
[ -z "$left" ] || fail "left behind:$left"
if ldconfig -p | grep -q 'libfbkit.so.0 '; then fail "the dynamic loader still lists libfbkit.so.0"; fi
echo "deb test: passed"
