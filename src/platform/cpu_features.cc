// CPUID and XGETBV on x86-64; nothing to read elsewhere. Compiled for the
// baseline of the target, like everything outside the kernel files.
#include "platform/cpu_features.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif
#if defined(__x86_64__) && defined(__APPLE__)
#include <sys/sysctl.h>
#endif

namespace fastargon2::platform {

#if defined(__x86_64__)

namespace {

uint64_t readXcr0() {
  uint32_t eax = 0;
  uint32_t edx = 0;
  // xgetbv by its encoding, so this file needs no -mxsave.
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<uint64_t>(edx) << 32) | eax;
}

#if defined(__APPLE__)
// macOS turns a thread's AVX-512 state on at its first AVX-512 instruction,
// so XCR0 shows the opmask and ZMM state off until then; the kernel says
// whether it saves that state through hw.optional.avx512f.
constexpr uint64_t kAvx512State = 0xE0;  // opmask, ZMM_Hi256, Hi16_ZMM

bool osSavesAvx512State() {
  int value = 0;
  size_t size = sizeof value;
  return sysctlbyname("hw.optional.avx512f", &value, &size, nullptr, 0) == 0 && value != 0;
}
#endif

}  // namespace

CpuIdWords readCpuIdWords() {
  CpuIdWords words;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return words;
  words.leaf1Ecx = ecx;
  if ((ecx & (1u << 27)) != 0) words.xcr0 = readXcr0();
#if defined(__APPLE__)
  if (words.xcr0 != 0 && osSavesAvx512State()) words.xcr0 |= kAvx512State;
#endif
  if (__get_cpuid_max(0, nullptr) >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    words.leaf7Ebx = ebx;
  }
  return words;
}

#else

CpuIdWords readCpuIdWords() { return {}; }

#endif

}  // namespace fastargon2::platform
