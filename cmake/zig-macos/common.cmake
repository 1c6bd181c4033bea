# Cross-compiling for macOS with Zig (scripts/lib/zig.js) and Debian's
# ld64.lld (package lld). Included by x86_64-macos-zig.cmake and
# aarch64-macos-zig.cmake, which set FAST_ARGON2_ZIG_TARGET and
# FAST_ARGON2_MACHO_ARCH first.
#
# Zig compiles with its bundled macOS headers and libc++. Its own linker
# exports every global symbol of libc++ and cannot be told otherwise, so the
# Node.js module is linked by ld64.lld instead, from the same objects and
# Zig's compiled libc++, libc++abi and compiler-rt against Zig's
# libSystem.tbd: the file exports only the entry point, and on arm64 lld
# signs it ad hoc, as Apple silicon requires of all code. Programs (the C++
# tests) are linked by Zig, which signs them too.
set(CMAKE_SYSTEM_NAME Darwin)
# The oldest macOS Zig 0.11's libc++ is built for.
set(FAST_ARGON2_MACOS_FLOOR 11.0)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
set(CMAKE_OSX_SYSROOT "" CACHE STRING "" FORCE)

# The oldest macOS as part of the target: Zig builds its libc++ for it.
set(FAST_ARGON2_ZIG_TARGET "${FAST_ARGON2_ZIG_TARGET}.${FAST_ARGON2_MACOS_FLOOR}")
include("${CMAKE_CURRENT_LIST_DIR}/../zig-compilers.cmake")
# Stand-ins for the two SDK headers mimalloc includes that Zig does not ship;
# the only C is mimalloc's, whose ATOMIC_VAR_INIT Zig's newer clang marks
# deprecated at every use.
set(CMAKE_C_FLAGS_INIT "-isystem ${CMAKE_CURRENT_LIST_DIR} -Wno-deprecated-pragma")

find_program(FAST_ARGON2_LD64 NAMES ld64.lld ld64.lld-16 ld64.lld-15 ld64.lld-14 REQUIRED)
set(FAST_ARGON2_LIBSYSTEM "${FAST_ARGON2_ZIG_LIB}/libc/darwin/libSystem.11.tbd")
set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX "${CMAKE_CURRENT_LIST_DIR}/module-rule.cmake")
