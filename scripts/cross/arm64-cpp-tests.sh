#!/usr/bin/env bash
# The C++ tests of the core cross-built for 64-bit Arm and run under
# qemu-user, so the NEON kernel and everything else the core compiles for
# arm64 is checked on an x86-64 machine. No speed is measured here.
#
#   bash scripts/cross/arm64-cpp-tests.sh      (as root, or with the tools installed)
#
# Installs the cross compiler and qemu-user with apt-get when missing. The
# arm64 builds of mimalloc, GoogleTest and the JSON headers are downloaded as
# Debian packages and unpacked into build/tests-linux-arm64/sysroot, never installed:
# an arm64 libc installed next to the cross one would make qemu's -L prefix
# load one version's ld.so with the other's libc, and threads then hang.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=build/tests-linux-arm64
sysroot="$PWD/$dir/sysroot"
jobs=${CMAKE_BUILD_PARALLELISM:-$(nproc)}

missing=()
command -v aarch64-linux-gnu-g++ >/dev/null || missing+=(g++-aarch64-linux-gnu)
command -v qemu-aarch64 >/dev/null || missing+=(qemu-user)
command -v cmake >/dev/null || missing+=(cmake)
command -v make >/dev/null || missing+=(make)
if [ "${#missing[@]}" -gt 0 ]; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A private apt state: the machine's package lists and architectures stay
# as they are.
debs=(libmimalloc2.0:arm64 libmimalloc-dev:arm64 libgtest-dev:arm64 nlohmann-json3-dev)
if [ ! -f "$sysroot/.complete" ]; then
  apt_dir="$PWD/$dir/apt"
  rm -rf "$sysroot" "$apt_dir"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/debs" "$sysroot"
  apt_private=(-q -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o APT::Architectures::=amd64 -o APT::Architectures::=arm64
    -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
  apt-get "${apt_private[@]}" update >/dev/null
  (cd "$apt_dir/debs" && apt-get "${apt_private[@]}" download "${debs[@]}" >/dev/null)
  for deb in "$apt_dir"/debs/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
  rm -rf "$apt_dir"
  touch "$sysroot/.complete"
fi

# The repository's toolchain file, with the unpacked packages as one more
# place to find arm64 libraries and their CMake files (the tests-linux-arm64
# preset names this file).
cat >"$dir/toolchain.cmake" <<EOF
include("$PWD/cmake/aarch64-linux-gnu.cmake")
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
list(APPEND CMAKE_FIND_ROOT_PATH "$sysroot")
EOF

cmake --preset tests-linux-arm64 >/dev/null
cmake --build --preset tests-linux-arm64 --parallel "$jobs"
# ctest runs each program through the toolchain's emulator (qemu-aarch64).
ctest --test-dir "$dir" --output-on-failure --parallel "$jobs"
