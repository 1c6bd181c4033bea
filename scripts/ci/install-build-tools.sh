#!/usr/bin/env bash
# The Debian 12 packages that build every shipped binary (`npm run prebuild`:
# the eleven add-ons and the WebAssembly modules) and the macOS C++ test
# bundle, on a bare machine or container (the hosted workflows' build job).
# The binaries are reproducible only with the same compilers: this list, on
# Debian 12, is the build environment SHA256SUMS holds true for. Prints the
# installed versions of the compilers and linkers.
set -euo pipefail
packages=(ca-certificates git cmake make g++ binutils
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-powerpc64le-linux-gnu g++-s390x-linux-gnu
  g++-mingw-w64-x86-64 lld llvm
  clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32
  googletest nlohmann-json3-dev)
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
dpkg-query -W -f='${Package} ${Version}\n' gcc-12 g++-12 binutils \
  gcc-12-aarch64-linux-gnu gcc-12-arm-linux-gnueabihf gcc-12-powerpc64le-linux-gnu gcc-12-s390x-linux-gnu \
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 lld-14 llvm-14 clang-14 wasi-libc 2>/dev/null
