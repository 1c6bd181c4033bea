// The CPU's feature words, read once from the processor itself. What they
// allow is decided in the core (chooseBlockKernel); this file only reads.
#pragma once

#include <cstdint>

namespace fastargon2::platform {

// The x86-64 words the kernel choice needs, as the CPU and OS reported
// them. A word that could not be read is 0: leaf 7 when the CPU has no such
// leaf, XCR0 when OSXSAVE is clear (XGETBV would fault then). On any other
// architecture every word is 0.
struct CpuIdWords {
  uint32_t leaf1Ecx = 0;  // CPUID.1:ECX, bit 27 OSXSAVE, bit 28 AVX
  uint32_t leaf7Ebx = 0;  // CPUID.(7,0):EBX, bit 5 AVX2, 16 AVX512F, 30 AVX512BW, 31 AVX512VL
  uint64_t xcr0 = 0;      // XGETBV(0): the register state the OS saves
};
// On macOS, which enables a thread's AVX-512 state only at its first use,
// xcr0 carries the AVX-512 state bits whenever the kernel would save them.

CpuIdWords readCpuIdWords();

}  // namespace fastargon2::platform
