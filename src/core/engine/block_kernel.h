// The Argon2 block compression G (RFC 9106 3.5) and the choice of the
// instruction-set kernel that computes it.
#pragma once

#include "core/engine/block.h"
#include "platform/cpu_features.h"

namespace fastargon2 {

// Word 0 of a new block picks the next block's reference. A kernel that
// finishes word 0 before the rest of the block may report it through this
// hint (at most once per call, with its final value), so that the fill can
// start fetching the next reference while the kernel still computes. It is
// only a hint: nothing computed depends on whether or when it is called.
struct Word0Hint {
  void (*notify)(Word0Hint* self, uint64_t word0);
};

// next = G(prev, ref) when xorInto is false, next ^= G(prev, ref) when true.
// The three blocks never overlap; hint may be nullptr.
using CompressFn = void (*)(const Block* prev, const Block* ref, Block* next, bool xorInto,
                            Word0Hint* hint);

enum class BlockKernel : int { Portable = 0, Avx2 = 1, Avx512 = 2, Neon = 3, Simd128 = 4 };
inline constexpr int kBlockKernelCount = 5;

// Each kernel lives in its own file compiled with only its own ISA flags; a
// kernel for another architecture is not part of the build.
void compressPortable(const Block* prev, const Block* ref, Block* next, bool xorInto,
                      Word0Hint* hint);
#if defined(__x86_64__)
void compressAvx2(const Block* prev, const Block* ref, Block* next, bool xorInto, Word0Hint* hint);
void compressAvx512(const Block* prev, const Block* ref, Block* next, bool xorInto,
                    Word0Hint* hint);
#endif
#if defined(__aarch64__)
void compressNeon(const Block* prev, const Block* ref, Block* next, bool xorInto, Word0Hint* hint);
#endif
// The WebAssembly module built with SIMD defines this in every file; only the
// kernel's own file is compiled with -msimd128.
#if defined(FAST_ARGON2_WASM_SIMD128)
void compressSimd128(const Block* prev, const Block* ref, Block* next, bool xorInto,
                     Word0Hint* hint);
#endif

// True when this build holds the kernel and the CPU the words describe has
// the instructions it needs with their register state enabled by the OS.
// A CPUID bit alone is not enough: where XGETBV shows the OS does not save
// the wide registers, using them corrupts other processes' state.
bool blockKernelRunsOn(BlockKernel kernel, const platform::CpuIdWords& words);
// The widest kernel that runs on the CPU the words describe.
BlockKernel chooseBlockKernel(const platform::CpuIdWords& words);

// The same questions about the CPU this process runs on.
bool blockKernelSupported(BlockKernel kernel);
const char* blockKernelName(BlockKernel kernel);
// nullptr when the kernel is not supported here.
CompressFn blockKernelFunction(BlockKernel kernel);

// The kernel chosen once when the module is loaded: the widest supported one.
// Read it once per computation.
CompressFn activeCompressor();
BlockKernel activeBlockKernel();

}  // namespace fastargon2
