# Cross-compiling for x86_64 Linux with musl through Zig (zig cc / zig c++
# -target x86_64-linux-musl, which bring musl and libc++). The wrappers come from
#   node scripts/lib/zig.js --wrappers DIR x86_64-linux-musl
# and ARGON2_NATIVE_ZIG_BIN names DIR. Programs are static.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ARGON2_NATIVE_ZIG ON)
if(NOT DEFINED ENV{ARGON2_NATIVE_ZIG_BIN})
  message(FATAL_ERROR "ARGON2_NATIVE_ZIG_BIN must name the folder of Zig's wrappers")
endif()
set(CMAKE_C_COMPILER "$ENV{ARGON2_NATIVE_ZIG_BIN}/cc")
set(CMAKE_CXX_COMPILER "$ENV{ARGON2_NATIVE_ZIG_BIN}/c++")
set(CMAKE_AR "$ENV{ARGON2_NATIVE_ZIG_BIN}/ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "$ENV{ARGON2_NATIVE_ZIG_BIN}/ranlib" CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
