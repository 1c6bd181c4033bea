// Kernel choice: made once at load from the feature words the platform read.
// This file is compiled for the target's baseline, so nothing in it can
// execute a wide instruction before the check.
#include "core/engine/block_kernel.h"

#include <atomic>
#include <cstdint>

namespace fastargon2 {

namespace {

constexpr uint32_t kOsxsave = 1u << 27;  // CPUID.1:ECX
constexpr uint32_t kAvx = 1u << 28;
constexpr uint32_t kAvx2 = 1u << 5;  // CPUID.(7,0):EBX
constexpr uint32_t kAvx512F = 1u << 16;
constexpr uint32_t kAvx512VL = 1u << 31;
// XCR0: the OS saves SSE and AVX state (XMM, YMM upper halves); for
// AVX-512 also the opmask registers, ZMM0-15 upper halves and ZMM16-31.
constexpr uint64_t kYmmState = 0x6;
constexpr uint64_t kZmmState = 0xE6;

bool has(uint64_t word, uint64_t bits) { return (word & bits) == bits; }

// XCR0 means something only when OSXSAVE is set (otherwise XGETBV faults
// and the OS manages no extended state); AVX must be there for any VEX or
// EVEX code.
bool osSaves(const platform::CpuIdWords& words, uint64_t state) {
  return has(words.leaf1Ecx, kOsxsave | kAvx) && has(words.xcr0, state);
}

bool avx2Usable(const platform::CpuIdWords& words) {
  return osSaves(words, kYmmState) && has(words.leaf7Ebx, kAvx2);
}

bool avx512Usable(const platform::CpuIdWords& words) {
  return osSaves(words, kZmmState) && has(words.leaf7Ebx, kAvx2 | kAvx512F | kAvx512VL);
}

// Advanced SIMD is part of the AArch64 baseline: every compiler for it may
// already use those registers anywhere.
bool always(const platform::CpuIdWords&) { return true; }

struct KernelEntry {
  const char* name;
  CompressFn function;  // nullptr: not in this build
  bool (*usable)(const platform::CpuIdWords&);
};

#if defined(__x86_64__)
constexpr CompressFn kAvx2Function = compressAvx2;
#else
constexpr CompressFn kAvx2Function = nullptr;
#endif
#if defined(__x86_64__) && !defined(FAST_ARGON2_NO_AVX512)
constexpr CompressFn kAvx512Function = compressAvx512;
#else
constexpr CompressFn kAvx512Function = nullptr;
#endif
#if defined(__aarch64__)
constexpr CompressFn kNeonFunction = compressNeon;
#else
constexpr CompressFn kNeonFunction = nullptr;
#endif
// A WebAssembly module is built with SIMD or without: where it validates,
// the host runs it.
#if defined(FAST_ARGON2_WASM_SIMD128)
constexpr CompressFn kSimd128Function = compressSimd128;
#else
constexpr CompressFn kSimd128Function = nullptr;
#endif

// One row per kernel.
// clang-format off
constexpr KernelEntry kKernels[kBlockKernelCount] = {
    {"portable", compressPortable, always},
    {"avx2", kAvx2Function, avx2Usable},
    {"avx512", kAvx512Function, avx512Usable},
    {"neon", kNeonFunction, always},
    {"simd128", kSimd128Function, always},
};
// clang-format on

const platform::CpuIdWords& thisCpu() {
  static const platform::CpuIdWords words = platform::readCpuIdWords();
  return words;
}

CompressFn functionOf(BlockKernel kernel) { return kKernels[static_cast<int>(kernel)].function; }

// The one pointer every computation calls through. It starts as the
// portable kernel (constant-initialised, so correct even for a caller that
// runs during static initialisation) and is set to the best kernel once at
// load, never again: a test that runs another kernel passes it in
// (EngineSettings::compress) instead.
std::atomic<CompressFn> gCompressor{compressPortable};
const bool kChosenAtLoad =
    (gCompressor.store(functionOf(chooseBlockKernel(thisCpu())), std::memory_order_relaxed), true);

}  // namespace

bool blockKernelRunsOn(BlockKernel kernel, const platform::CpuIdWords& words) {
  const int index = static_cast<int>(kernel);
  if (index < 0 || index >= kBlockKernelCount) return false;
  return kKernels[index].function != nullptr && kKernels[index].usable(words);
}

BlockKernel chooseBlockKernel(const platform::CpuIdWords& words) {
  // Later entries are wider; at most one architecture's kernels are built.
  for (int k = kBlockKernelCount - 1; k > 0; --k) {
    if (blockKernelRunsOn(static_cast<BlockKernel>(k), words)) return static_cast<BlockKernel>(k);
  }
  return BlockKernel::Portable;
}

bool blockKernelSupported(BlockKernel kernel) { return blockKernelRunsOn(kernel, thisCpu()); }

const char* blockKernelName(BlockKernel kernel) {
  const int index = static_cast<int>(kernel);
  return index >= 0 && index < kBlockKernelCount ? kKernels[index].name : "unknown";
}

CompressFn blockKernelFunction(BlockKernel kernel) {
  return blockKernelSupported(kernel) ? functionOf(kernel) : nullptr;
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

}  // namespace fastargon2
