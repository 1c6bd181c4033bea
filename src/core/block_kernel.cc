// Kernel choice: made once at load from what the CPU offers and the OS has
// enabled. This file is compiled for baseline x86-64, so nothing in it can
// execute a wide instruction before the check.
#include "core/block_kernel.h"

#include <cpuid.h>

#include <atomic>
#include <cstdint>

#include "core/engine_testing.h"

namespace argon2native {

namespace {

struct CpuFeatures {
  bool avx2 = false;
  bool avx512fvl = false;
};

uint64_t readXcr0() {
  uint32_t eax = 0;
  uint32_t edx = 0;
  // xgetbv by its encoding, so this file needs no -mxsave.
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<uint64_t>(edx) << 32) | eax;
}

CpuFeatures detectFeatures() {
  CpuFeatures features;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return features;
  const bool osxsave = (ecx & (1u << 27)) != 0;
  const bool avx = (ecx & (1u << 28)) != 0;
  if (!osxsave || !avx) return features;
  // The OS must save the wide registers across context switches: XMM and
  // YMM state for AVX2; also opmask, ZMM0-15 upper halves and ZMM16-31.
  const uint64_t xcr0 = readXcr0();
  const bool ymmEnabled = (xcr0 & 0x6) == 0x6;
  const bool zmmEnabled = (xcr0 & 0xE6) == 0xE6;
  if (__get_cpuid_max(0, nullptr) < 7) return features;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  features.avx2 = ymmEnabled && (ebx & (1u << 5)) != 0;
  const bool avx512f = (ebx & (1u << 16)) != 0;
  const bool avx512vl = (ebx & (1u << 31)) != 0;
  features.avx512fvl = zmmEnabled && features.avx2 && avx512f && avx512vl;
  return features;
}

struct KernelEntry {
  const char* name;
  CompressFn function;
};

constexpr KernelEntry kKernels[kBlockKernelCount] = {
    {"portable", compressPortable},
    {"avx2", compressAvx2},
    {"avx512", compressAvx512},
};

const CpuFeatures& cpuFeatures() {
  static const CpuFeatures features = detectFeatures();
  return features;
}

BlockKernel bestKernel() {
  for (int k = kBlockKernelCount - 1; k > 0; --k) {
    if (blockKernelSupported(static_cast<BlockKernel>(k))) return static_cast<BlockKernel>(k);
  }
  return BlockKernel::Portable;
}

// The one pointer every computation calls through. It starts as the
// portable kernel (constant-initialised, so correct even for a caller that
// runs during static initialisation), is set to the best kernel once at
// load, and changes later only in tests (forceBlockKernelForTesting).
std::atomic<CompressFn> gCompressor{compressPortable};
const bool kChosenAtLoad = (gCompressor.store(kKernels[static_cast<int>(bestKernel())].function,
                                              std::memory_order_relaxed),
                            true);

}  // namespace

bool blockKernelSupported(BlockKernel kernel) {
  const int index = static_cast<int>(kernel);
  if (index < 0 || index >= kBlockKernelCount || kKernels[index].function == nullptr) return false;
  switch (kernel) {
    case BlockKernel::Portable:
      return true;
    case BlockKernel::Avx2:
      return cpuFeatures().avx2;
    case BlockKernel::Avx512:
      return cpuFeatures().avx512fvl;
  }
  return false;
}

const char* blockKernelName(BlockKernel kernel) {
  const int index = static_cast<int>(kernel);
  return index >= 0 && index < kBlockKernelCount ? kKernels[index].name : "unknown";
}

CompressFn blockKernelFunction(BlockKernel kernel) {
  return blockKernelSupported(kernel) ? kKernels[static_cast<int>(kernel)].function : nullptr;
}

CompressFn activeCompressor() { return gCompressor.load(std::memory_order_relaxed); }

BlockKernel activeBlockKernel() {
  const CompressFn active = activeCompressor();
  for (int k = 0; k < kBlockKernelCount; ++k) {
    if (kKernels[k].function != nullptr && kKernels[k].function == active) {
      return static_cast<BlockKernel>(k);
    }
  }
  return BlockKernel::Portable;
}

bool forceBlockKernelForTesting(BlockKernel kernel) {
  if (!blockKernelSupported(kernel)) return false;
  gCompressor.store(kKernels[static_cast<int>(kernel)].function, std::memory_order_relaxed);
  return true;
}

void resetBlockKernelForTesting() {
  gCompressor.store(kKernels[static_cast<int>(bestKernel())].function, std::memory_order_relaxed);
}

}  // namespace argon2native
