# Cross-compiling for x86_64 Linux with musl through Zig (zig cc / zig c++
# -target x86_64-linux-musl, which bring musl and libc++; cmake/zig-compilers.cmake).
# Programs are static.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(FAST_ARGON2_ZIG_TARGET x86_64-linux-musl)
include("${CMAKE_CURRENT_LIST_DIR}/zig-compilers.cmake")
