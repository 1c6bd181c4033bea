# The Node.js module's link, with ld64.lld (see common.cmake): a bundle for
# dlopen, Node-API looked up in the host at load (-undefined dynamic_lookup),
# only the entry exported, unreferenced code dropped, and the debug map
# (which names the build's paths) left out.
# Zig's compiled C++ runtime is found by asking Zig to link a small library
# once and reading the archives it names; they are compiled on first use
# and cached in ZIG_GLOBAL_CACHE_DIR.
if(NOT ARGON2_NATIVE_ZIG_RUNTIME)
  set(probe "${CMAKE_BINARY_DIR}/zig-runtime-probe")
  file(MAKE_DIRECTORY "${probe}")
  file(WRITE "${probe}/probe.cc" "#include <string>\nstd::string probe(int n) { return std::to_string(n); }\n")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env ZIG_VERBOSE_LINK=1
            "${CMAKE_CXX_COMPILER}" -shared -undefined dynamic_lookup probe.cc -o probe.dylib
    WORKING_DIRECTORY "${probe}" ERROR_VARIABLE link_line OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^ \n]+/lib(compiler_rt|c\\+\\+abi|c\\+\\+)\\.a" runtime "${link_line}")
  list(LENGTH runtime found)
  if(NOT found EQUAL 3)
    message(FATAL_ERROR "zig's C++ runtime archives not found in: ${link_line}")
  endif()
  set(ARGON2_NATIVE_ZIG_RUNTIME "${runtime}" CACHE INTERNAL "")
endif()
list(JOIN ARGON2_NATIVE_ZIG_RUNTIME " " runtime_args)
set(CMAKE_CXX_CREATE_SHARED_MODULE
    "${ARGON2_NATIVE_LD64} -arch ${ARGON2_NATIVE_MACHO_ARCH} -platform_version macos ${ARGON2_NATIVE_MACOS_FLOOR} ${ARGON2_NATIVE_MACOS_FLOOR} -bundle -undefined dynamic_lookup -exported_symbol _napi_register_module_v1 -dead_strip -S -o <TARGET> <OBJECTS> <LINK_LIBRARIES> ${runtime_args} ${ARGON2_NATIVE_LIBSYSTEM}")
