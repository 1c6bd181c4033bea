'use strict';
// What ships: one native add-on per row, built by `npm run prebuild` into
// prebuilds/<folder>/ and published by `npm run pack:all` as the platform
// package @fast-argon2/<folder>, whose os, cpu and libc fields are the row's.
// `cross`, where given, builds it on another architecture: the compiler its
// preset's toolchain file names and the Debian package of that. `zig` builds
// it with Zig (cmake/zig-compilers.cmake), fetched when needed. The table
// stays in JavaScript for what CMake cannot tell before it fails: whether the
// row builds on this machine at all, and which package it would need.
const TARGETS = [
  { platform: 'linux', arch: 'x64', libc: 'glibc' },
  { platform: 'linux', arch: 'x64', libc: 'musl', zig: true },
  { platform: 'linux', arch: 'arm64', libc: 'musl', zig: true },
  {
    platform: 'linux',
    arch: 'arm64',
    libc: 'glibc',
    cross: { deb: 'g++-aarch64-linux-gnu', compiler: 'aarch64-linux-gnu-g++' },
  },
  {
    platform: 'linux',
    arch: 'arm',
    libc: 'glibc',
    cross: { deb: 'g++-arm-linux-gnueabihf', compiler: 'arm-linux-gnueabihf-g++' },
  },
  {
    platform: 'linux',
    arch: 'ppc64',
    libc: 'glibc',
    cross: { deb: 'g++-powerpc64le-linux-gnu', compiler: 'powerpc64le-linux-gnu-g++' },
  },
  {
    platform: 'linux',
    arch: 's390x',
    libc: 'glibc',
    cross: { deb: 'g++-s390x-linux-gnu', compiler: 's390x-linux-gnu-g++' },
  },
  {
    platform: 'win32',
    arch: 'x64',
    libc: null,
    cross: { deb: 'g++-mingw-w64-x86-64', compiler: 'x86_64-w64-mingw32-g++-posix' },
  },
  // Zig (scripts/lib/zig.js) compiles, Debian's lld links.
  {
    platform: 'win32',
    arch: 'arm64',
    libc: null,
    cross: { deb: 'llvm', compiler: 'llvm-dlltool' },
  },
  // macOS 11 or later: Zig (scripts/lib/zig.js) compiles, ld64.lld links.
  {
    platform: 'darwin',
    arch: 'x64',
    libc: null,
    cross: { deb: 'lld', compiler: 'ld64.lld-14' },
  },
  {
    platform: 'darwin',
    arch: 'arm64',
    libc: null,
    cross: { deb: 'lld', compiler: 'ld64.lld-14' },
  },
];

// The WebAssembly modules, one folder beside the native ones; built by
// scripts/build-wasm.js, shipped in the main package.
const WASM_FOLDER = 'wasm32';
const WASM_FILES = ['fast_argon2.wasm', 'fast_argon2_nosimd.wasm', 'inline.mjs'];

module.exports = { TARGETS, WASM_FOLDER, WASM_FILES };
