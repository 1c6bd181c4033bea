# Zig as CMake's C and C++ compilers for FAST_ARGON2_ZIG_TARGET (set by the
# toolchain file including this): Zig from scripts/lib/zig.js unless $ZIG is
# set, its compiled C and C++ runtimes kept in the CI cache as zig.js keeps
# them. CMake wants one program per compiler, so small wrappers around
# `zig cc` and `zig c++` are written into the build folder.
if(DEFINED ENV{ZIG})
  set(zig "$ENV{ZIG}")
else()
  execute_process(COMMAND node "${CMAKE_CURRENT_LIST_DIR}/../scripts/lib/zig.js"
    OUTPUT_VARIABLE zig OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
if(NOT DEFINED ENV{ZIG_GLOBAL_CACHE_DIR})
  if(DEFINED ENV{FAST_ARGON2_CI_CACHE})
    set(ENV{ZIG_GLOBAL_CACHE_DIR} "$ENV{FAST_ARGON2_CI_CACHE}/zig-cache/global")
  else()
    set(ENV{ZIG_GLOBAL_CACHE_DIR} "/var/cache/fast-argon2-ci/zig-cache/global")
  endif()
endif()
set(FAST_ARGON2_ZIG "${zig}")
get_filename_component(FAST_ARGON2_ZIG_LIB "${zig}" DIRECTORY)
set(FAST_ARGON2_ZIG_LIB "${FAST_ARGON2_ZIG_LIB}/lib")

set(wrappers "${CMAKE_BINARY_DIR}/zig-${FAST_ARGON2_ZIG_TARGET}")
file(MAKE_DIRECTORY "${wrappers}")
foreach(tool IN ITEMS cc c++ ar ranlib)
  if(tool MATCHES "^c")
    set(line "exec env ZIG_GLOBAL_CACHE_DIR='$ENV{ZIG_GLOBAL_CACHE_DIR}' '${zig}' ${tool} -target ${FAST_ARGON2_ZIG_TARGET} \"$@\"")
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

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The archives and objects Zig links into a C++ library for this target (its
# compiled C++ runtime, and on Windows the C runtime and import libraries),
# read from the link line Zig prints for a small probe (ZIG_VERBOSE_LINK=1).
# They are compiled on first use and cached in ZIG_GLOBAL_CACHE_DIR. Called
# from the module rules, once the compilers are known.
function(argon2_zig_runtime out pattern)
  if(FAST_ARGON2_ZIG_RUNTIME)
    set(${out} "${FAST_ARGON2_ZIG_RUNTIME}" PARENT_SCOPE)
    return()
  endif()
  set(probe "${CMAKE_BINARY_DIR}/zig-runtime-probe")
  file(MAKE_DIRECTORY "${probe}")
  file(WRITE "${probe}/probe.cc" "#include <string>\nstd::string probe(int n) { return std::to_string(n); }\n")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env ZIG_VERBOSE_LINK=1
            "${CMAKE_CXX_COMPILER}" -shared probe.cc ${ARGN} -o probe.dll
    WORKING_DIRECTORY "${probe}" ERROR_VARIABLE link_line OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "${pattern}" runtime "${link_line}")
  if(NOT runtime)
    message(FATAL_ERROR "zig's runtime not found in: ${link_line}")
  endif()
  set(FAST_ARGON2_ZIG_RUNTIME "${runtime}" CACHE INTERNAL "")
  set(${out} "${runtime}" PARENT_SCOPE)
endfunction()
