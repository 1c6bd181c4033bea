# Cross-compiling for Windows on Arm (64-bit) with Zig (scripts/lib/zig.js),
# whose aarch64-windows-gnu target brings mingw-w64's headers and C runtime
# and libc++. The Node.js module is linked by the LLD inside Zig (`zig
# lld-link`) from the same objects and Zig's compiled runtime,
# because Zig's driver refuses --delayload: the Node-API functions are bound
# on first use to the host executable, as on x64
# (platform/windows/node_host.cc). Debian 12's LLD 14 cannot be used: it
# refuses the -exclude-symbols directives Zig's newer clang writes for
# hidden symbols.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(FAST_ARGON2_ZIG_TARGET aarch64-windows-gnu)
include("${CMAKE_CURRENT_LIST_DIR}/zig-compilers.cmake")
set(FAST_ARGON2_LLD_LINK "'${FAST_ARGON2_ZIG}' lld-link")
find_program(FAST_ARGON2_OBJCOPY NAMES llvm-objcopy llvm-objcopy-16 llvm-objcopy-15 llvm-objcopy-14 REQUIRED)
find_program(FAST_ARGON2_DLLTOOL NAMES llvm-dlltool llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14 REQUIRED)
set(FAST_ARGON2_DLLTOOL_MACHINE arm64)
# The only C is mimalloc's, whose ATOMIC_VAR_INIT Zig's newer clang marks
# deprecated at every use.
set(CMAKE_C_FLAGS_INIT "-Wno-deprecated-pragma")
# Not CMake's default list of Windows libraries: the link names what it uses.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX "${CMAKE_CURRENT_LIST_DIR}/zig-windows/module-rule.cmake")
