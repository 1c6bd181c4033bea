# Hardening of everything the project compiles and links, for every target
# and toolchain: the add-on (prebuilt or from source), the libraries compiled
# into it (mimalloc), the tests. The flags are those the distributions build
# packages with. Each is probed with the toolchain in use, so one that lacks
# a flag builds without it; tests/js/prebuilt.test.js and
# scripts/checks/windows-binary.sh read the result from the shipped files.
# Included once, before any target exists, so every target gets it; a
# directory that sets its own options (third_party/mimalloc) takes the
# compile flags back from the global property ARGON2_HARDENING_OPTIONS.
include(CheckCCompilerFlag)
include(CheckCXXCompilerFlag)
include(CheckCSourceCompiles)
include(CheckLinkerFlag)

set_property(GLOBAL PROPERTY ARGON2_HARDENING_OPTIONS "")
function(argon2_harden_options)
  add_compile_options(${ARGN})
  set_property(GLOBAL APPEND PROPERTY ARGON2_HARDENING_OPTIONS ${ARGN})
endfunction()

# A compile flag for C and C++, when both compilers take it (the probe links
# too, so a stack protector without its runtime is left out).
function(argon2_harden_compile name flag)
  check_c_compiler_flag("${flag}" ARGON2_HARDEN_C_${name})
  check_cxx_compiler_flag("${flag}" ARGON2_HARDEN_CXX_${name})
  if(ARGON2_HARDEN_C_${name} AND ARGON2_HARDEN_CXX_${name})
    argon2_harden_options("${flag}")
  endif()
endfunction()

# A linker flag (as LINKER:a,b) for every link, when the linker takes it.
function(argon2_harden_link name flag)
  check_linker_flag(C "${flag}" ARGON2_HARDEN_LD_${name})
  if(ARGON2_HARDEN_LD_${name})
    add_link_options("${flag}")
  endif()
endfunction()

argon2_harden_compile(STACK_PROTECTOR -fstack-protector-strong)
if(ARGON2_HARDEN_C_STACK_PROTECTOR AND ARGON2_HARDEN_CXX_STACK_PROTECTOR)
  # At the link too, where the driver adds the runtime a C library lacks
  # (mingw-w64: libssp, linked statically there).
  add_link_options(-fstack-protector-strong)
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # Address-space randomisation (relocatable, at 64-bit addresses) and a
  # non-executable stack and heap.
  argon2_harden_link(DYNAMICBASE "LINKER:--dynamicbase")
  argon2_harden_link(NXCOMPAT "LINKER:--nxcompat")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    argon2_harden_link(HIGH_ENTROPY_VA "LINKER:--high-entropy-va")
  endif()
elseif(NOT APPLE)
  # ELF: the relocations done at load, then the tables made read-only.
  argon2_harden_link(RELRO_NOW "LINKER:-z,relro,-z,now")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
    # Indirect-branch targets and shadow-stack compatibility (the CET note);
    # the linker keeps the note only when every object linked carries it.
    argon2_harden_compile(CF_PROTECTION -fcf-protection=full)
  endif()
endif()

# Checked memcpy, snprintf and the like, where the C library has them (glibc
# does; musl and mingw-w64 take no notice or need more). Level 3 where the
# compiler knows sizes at run time. They need optimisation, and would hide
# calls from the sanitizers' interceptors.
if(NOT WIN32 AND NOT FAST_ARGON2_SANITIZE AND NOT FAST_ARGON2_TSAN AND NOT FAST_ARGON2_FUZZ)
  check_c_source_compiles("#include <stdio.h>\n#ifndef __GLIBC__\n#error\n#endif\nint main(void) { return 0; }"
    ARGON2_HARDEN_GLIBC)
  if(ARGON2_HARDEN_GLIBC)
    check_c_source_compiles("int main(void) { char b[4]; return (int)__builtin_dynamic_object_size(b, 0); }"
      ARGON2_HARDEN_DYNAMIC_OBJECT_SIZE)
    set(level 2)
    if(ARGON2_HARDEN_DYNAMIC_OBJECT_SIZE)
      set(level 3)
    endif()
    # Undefined first: some compilers define it already.
    set(optimised "$<NOT:$<CONFIG:Debug>>")
    argon2_harden_options("$<${optimised}:-U_FORTIFY_SOURCE>" "$<${optimised}:-D_FORTIFY_SOURCE=${level}>")
  endif()
endif()
