# Cross-compiling for macOS with Zig (scripts/lib/zig.js) and Debian's
# ld64.lld (package lld). Included by x86_64-macos-zig.cmake and
# aarch64-macos-zig.cmake, which set ARGON2_NATIVE_ZIG_TARGET and
# ARGON2_NATIVE_MACHO_ARCH first.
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
set(ARGON2_NATIVE_MACOS_FLOOR 11.0)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
set(CMAKE_OSX_SYSROOT "" CACHE STRING "" FORCE)

if(DEFINED ENV{ZIG})
  set(zig "$ENV{ZIG}")
else()
  execute_process(COMMAND node "${CMAKE_CURRENT_LIST_DIR}/../../scripts/lib/zig.js"
    OUTPUT_VARIABLE zig OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
# Zig keeps its compiled C++ runtime under the CI cache, as zig.js chooses.
if(NOT DEFINED ENV{ZIG_GLOBAL_CACHE_DIR})
  if(DEFINED ENV{ARGON2_NATIVE_CI_CACHE})
    set(ENV{ZIG_GLOBAL_CACHE_DIR} "$ENV{ARGON2_NATIVE_CI_CACHE}/zig-cache/global")
  else()
    set(ENV{ZIG_GLOBAL_CACHE_DIR} "/var/cache/argon2-native-ci/zig-cache/global")
  endif()
endif()

# CMake wants one program per compiler: small wrappers around zig cc / c++.
set(target "${ARGON2_NATIVE_ZIG_TARGET}.${ARGON2_NATIVE_MACOS_FLOOR}")
set(wrappers "${CMAKE_BINARY_DIR}/zig-${target}")
file(MAKE_DIRECTORY "${wrappers}")
foreach(tool IN ITEMS cc c++ ar ranlib)
  if(tool MATCHES "^c")
    set(line "exec env ZIG_GLOBAL_CACHE_DIR='$ENV{ZIG_GLOBAL_CACHE_DIR}' '${zig}' ${tool} -target ${target} \"$@\"")
  else()
    set(line "exec '${zig}' ${tool} \"$@\"")
  endif()
  file(WRITE "${wrappers}/${tool}" "#!/bin/sh\n${line}\n")
  file(CHMOD "${wrappers}/${tool}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CMAKE_C_COMPILER "${wrappers}/cc")
set(CMAKE_CXX_COMPILER "${wrappers}/c++")
set(CMAKE_AR "${wrappers}/ar" CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB "${wrappers}/ranlib" CACHE FILEPATH "" FORCE)
# Stand-ins for the two SDK headers mimalloc includes that Zig does not ship;
# the only C is mimalloc's, whose ATOMIC_VAR_INIT Zig's newer clang marks
# deprecated at every use.
set(CMAKE_C_FLAGS_INIT "-isystem ${CMAKE_CURRENT_LIST_DIR} -Wno-deprecated-pragma")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ARGON2_NATIVE_LD64 NAMES ld64.lld ld64.lld-16 ld64.lld-15 ld64.lld-14 REQUIRED)
get_filename_component(zig_lib "${zig}" DIRECTORY)
set(ARGON2_NATIVE_LIBSYSTEM "${zig_lib}/lib/libc/darwin/libSystem.11.tbd")
set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX "${CMAKE_CURRENT_LIST_DIR}/module-rule.cmake")
