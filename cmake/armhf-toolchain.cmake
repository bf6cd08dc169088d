# Cross build for 32-bit ARM (armhf) with Debian's cross toolchain
# (crossbuild-essential-armhf) and the :armhf libraries installed through
# multiarch; `ZV_ARM=1 scripts/install-deps.sh` installs both.
#
# Test binaries run under qemu-user, so CTest (and test discovery) can run
# them on an x86-64 host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# gcc notes every std::map iterator passed by value that its ARM calling
# convention changed in gcc 7.1; everything here is built by one compiler.
set(CMAKE_C_FLAGS_INIT -Wno-psabi)
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

# Their run-time root is the host's own: multiarch installs the armhf C
# library (libc6:armhf, with /lib/ld-linux-armhf.so.3) beside the host's, and
# with it the armhf libraries the tests load. The cross toolchain's own copy
# under /usr/arm-linux-gnueabihf is for linking only: its loader comes from
# another build of the C library than the libc6:armhf that the libraries
# below /usr/lib/arm-linux-gnueabihf find, and every test that starts a
# thread crashed with that mix.
find_program(ZV_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZV_QEMU_ARM} -L /)

# Multiarch keeps the armhf libraries under /usr/lib/arm-linux-gnueabihf and
# their headers in /usr/include, shared with the host: search the host's
# prefixes, but find programs only for the host and libraries only for armhf.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
