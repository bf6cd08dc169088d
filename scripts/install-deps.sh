#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those still missing.
# Safe to run again and again.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev   # toolchain, sanitizers, libFuzzer
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev                            # PNG screenshots
  socat netcat-openbsd                             # real peers for the socket tests
  procps                                           # free and vmstat, to check the RAM monitor
  python3                                          # small test helpers
  git                                              # a real program run under the guard-page allocator
  libegl-mesa0 libegl-dev libgles-dev              # EGL and OpenGL ES (llvmpipe) for the shared images
  pkgconf dpkg-dev binutils                        # install test: pkg-config, Debian packages, readelf
  stress-ng                                        # CPU and scheduler load for scripts/stress.sh
  libsystemd-dev dbus electric-fence duma          # peers of scripts/bench.sh
  libsqlite3-dev                                   # the media library example's track database
  tshark help2man bash-completion                  # capture test, man pages, completion scripts
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # tshark's wireshark-common asks whether non-root users may capture; the
  # desk tools read files only, so the answer is no and nothing is asked.
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $sudo_cmd debconf-set-selections
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
