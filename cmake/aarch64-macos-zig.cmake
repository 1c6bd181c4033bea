# macOS on Apple silicon, cross-compiled with Zig and ld64.lld
# (zig-macos/common.cmake).
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(FAST_ARGON2_ZIG_TARGET aarch64-macos)
set(FAST_ARGON2_MACHO_ARCH arm64)
include("${CMAKE_CURRENT_LIST_DIR}/zig-macos/common.cmake")
