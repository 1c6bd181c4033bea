# macOS on Intel, cross-compiled with Zig and ld64.lld (zig-macos/common.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(FAST_ARGON2_ZIG_TARGET x86_64-macos)
set(FAST_ARGON2_MACHO_ARCH x86_64)
include("${CMAKE_CURRENT_LIST_DIR}/zig-macos/common.cmake")
