# The Node.js module's link, with ld64.lld (see common.cmake): a bundle for
# dlopen, Node-API looked up in the host at load (-undefined dynamic_lookup),
# only the entry exported, unreferenced code dropped, and the debug map
# (which names the build's paths) left out. One thread: lld 14 hashes the
# file for its LC_UUID in as many chunks as it has threads, so the bytes
# would follow the build machine's processor count.
argon2_zig_runtime(runtime "[^ \n]+/lib(compiler_rt|c\\+\\+abi|c\\+\\+)\\.a" -undefined dynamic_lookup)
list(JOIN runtime " " runtime_args)
set(CMAKE_CXX_CREATE_SHARED_MODULE
    "${FAST_ARGON2_LD64} --threads=1 -arch ${FAST_ARGON2_MACHO_ARCH} -platform_version macos ${FAST_ARGON2_MACOS_FLOOR} ${FAST_ARGON2_MACOS_FLOOR} -bundle -undefined dynamic_lookup -exported_symbol _napi_register_module_v1 -dead_strip -S -o <TARGET> <OBJECTS> <LINK_LIBRARIES> ${runtime_args} ${FAST_ARGON2_LIBSYSTEM}")
