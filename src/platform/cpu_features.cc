// CPUID and XGETBV on x86-64; nothing to read elsewhere. Compiled for the
// baseline of the target, like everything outside the kernel files.
#include "platform/cpu_features.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace argon2native::platform {

#if defined(__x86_64__)

namespace {

uint64_t readXcr0() {
  uint32_t eax = 0;
  uint32_t edx = 0;
  // xgetbv by its encoding, so this file needs no -mxsave.
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<uint64_t>(edx) << 32) | eax;
}

}  // namespace

CpuIdWords readCpuIdWords() {
  CpuIdWords words;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return words;
  words.leaf1Ecx = ecx;
  if ((ecx & (1u << 27)) != 0) words.xcr0 = readXcr0();
  if (__get_cpuid_max(0, nullptr) >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    words.leaf7Ebx = ebx;
  }
  return words;
}

#else

CpuIdWords readCpuIdWords() { return {}; }

#endif

}  // namespace argon2native::platform
