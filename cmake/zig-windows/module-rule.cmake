# The Node.js module's link for Windows on Arm (see aarch64-windows-zig.cmake),
# with the lld-link inside Zig and what Zig itself passes it for a DLL (its
# compiled C runtime, libc++ and import libraries, the DLL entry of
# mingw-w64's dllcrt2): node.exe's Node-API functions delay-loaded, so they
# bind on first use to whatever executable loaded the module (the hook in
# platform/windows/node_host.cc, pulled in by name); only the entry, declared
# dllexport, exported; unreferenced code dropped; no debug information; a
# hash of the contents where the link's time would stand (-Brepro). The
# map beside it names what the file no longer does (the stack protector's
# functions, for scripts/checks/windows-arm64-binary.sh).
argon2_zig_runtime(runtime "[^ \n]+\\.(lib|obj)" -lbcrypt -ladvapi32)
list(FILTER runtime EXCLUDE REGEX "probe")
# Libraries CMake names (bcrypt) are given as NAME.lib and found here.
set(named "${CMAKE_BINARY_DIR}/zig-named-libs")
file(MAKE_DIRECTORY "${named}")
foreach(library IN LISTS runtime)
  get_filename_component(name "${library}" NAME)
  if(name MATCHES "\\.lib$" AND NOT name STREQUAL "unwind.lib" AND NOT EXISTS "${named}/${name}")
    file(CREATE_LINK "${library}" "${named}/${name}" SYMBOLIC)
  endif()
endforeach()
# Zig builds libunwind with its functions marked for export: a copy without
# those directives (its .drectve sections hold nothing else), or the module
# would export 30 of them besides its entry.
foreach(library IN LISTS runtime)
  if(library MATCHES "/unwind\\.lib$")
    set(quiet "${named}/unwind-unexported.lib")
    if(NOT EXISTS "${quiet}")
      execute_process(COMMAND "${FAST_ARGON2_OBJCOPY}" --remove-section=.drectve "${library}" "${quiet}"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
    list(TRANSFORM runtime REPLACE "^${library}$" "${quiet}")
  endif()
endforeach()
set(CMAKE_LINK_LIBRARY_FLAG "")
set(CMAKE_LINK_LIBRARY_SUFFIX ".lib")
list(JOIN runtime " " runtime_args)
set(CMAKE_CXX_CREATE_SHARED_MODULE
    "${FAST_ARGON2_LLD_LINK} -lldmingw -dll -nologo -Brepro -machine:arm64 -out:<TARGET> -implib:<TARGET>.lib -map:<TARGET>.map -delayload:node.exe -include:__pfnDliNotifyHook2 -include:_tls_index -opt:ref -alternatename:__image_base__=__ImageBase -alternatename:_DllMainCRTStartup=DllMainCRTStartup -libpath:${named} <OBJECTS> <LINK_LIBRARIES> ${runtime_args}")
