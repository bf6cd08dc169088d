#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those still missing.
# Safe to run again and again.
# ZV_ARM=1 adds the cross build for 32-bit ARM (scripts/test-arm.sh): Debian's
# armhf cross toolchain, qemu-user to run its tests, and the armhf libraries
# the build links, installed beside the host's through multiarch.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev   # toolchain, sanitizers, libFuzzer
  lld                                              # places the message path's functions together
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev                            # PNG screenshots
  libexpat1-dev                                    # FBlock descriptions (fbkit-gen, --catalog)
  socat netcat-openbsd                             # real peers for the socket tests
  procps                                           # free and vmstat, to check the RAM monitor
  python3                                          # small test helpers
  git                                              # a real program run under the guard-page allocator
  libegl-mesa0 libegl-dev libgles-dev              # EGL and OpenGL ES (llvmpipe) for the shared images
  pkgconf dpkg-dev binutils                        # install test: pkg-config, Debian packages, readelf
  doxygen                                          # the API reference (scripts/docs.sh)
  clang-format                                     # the house style (scripts/check.sh)
  stress-ng                                        # CPU and scheduler load for scripts/stress.sh
  libsystemd-dev dbus electric-fence duma          # peers of scripts/bench.sh
  libsqlite3-dev                                   # the media library example's track database
  tshark help2man bash-completion                  # capture test, man pages, completion scripts
)

sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
export DEBIAN_FRONTEND=noninteractive
needs_update=0

if [ "${ZV_ARM:-0}" = 1 ]; then
  packages+=(crossbuild-essential-armhf qemu-user qemu-user-binfmt
             libgtest-dev:armhf libgmock-dev:armhf zlib1g-dev:armhf libpng-dev:armhf
             libsqlite3-dev:armhf libexpat1-dev:armhf
             libegl-dev:armhf libgles-dev:armhf libegl-mesa0:armhf)
  if ! dpkg --print-foreign-architectures | grep -qx armhf; then
    $sudo_cmd dpkg --add-architecture armhf
    needs_update=1
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ] || [ "$needs_update" = 1 ]; then
  echo "installing: ${missing[*]}"
  # tshark's wireshark-common asks whether non-root users may capture; the
  # desk tools read files only, so the answer is no and nothing is asked.
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $sudo_cmd debconf-set-selections
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
