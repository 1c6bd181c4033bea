// AVX-512 F+VL block compression: the 256-bit kernel with the native
// 64-bit rotation (vprorq), which frees the shuffle port the AVX2 kernel
// spends on rotations. Compiled with -mavx512f -mavx512vl only; called only
// after the CPU and OS checks (opmask and ZMM state enabled).
#if defined(__x86_64__)
#include <immintrin.h>

#include "core/block_kernel.h"
#include "core/kernels/block_simd256.h"

namespace argon2native {

namespace {

struct RotateAvx512 {
  static inline __attribute__((always_inline)) Vec r32(Vec x) { return _mm256_ror_epi64(x, 32); }
  static inline __attribute__((always_inline)) Vec r24(Vec x) { return _mm256_ror_epi64(x, 24); }
  static inline __attribute__((always_inline)) Vec r16(Vec x) { return _mm256_ror_epi64(x, 16); }
  static inline __attribute__((always_inline)) Vec r63(Vec x) { return _mm256_ror_epi64(x, 63); }
};

}  // namespace

void compressAvx512(const Block* prev, const Block* ref, Block* next, bool xorInto,
                    Word0Hint* hint) {
  compress256<RotateAvx512>(prev, ref, next, xorInto, hint);
}

}  // namespace argon2native

#endif
