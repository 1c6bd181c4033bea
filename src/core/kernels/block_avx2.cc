// AVX2 block compression: rotations by byte shuffles, and by add-and-shift
// for the rotation by 63. Compiled with -mavx2 only; called only after the
// CPU and OS checks.
#if defined(__x86_64__)
#include <immintrin.h>

#include "core/block_kernel.h"
#include "core/kernels/block_simd256.h"

namespace argon2native {

namespace {

struct RotateAvx2 {
  static inline __attribute__((always_inline)) Vec r32(Vec x) {
    return _mm256_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1));
  }
  static inline __attribute__((always_inline)) Vec r24(Vec x) {
    const Vec bytes = _mm256_setr_epi8(3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10, 3, 4,
                                       5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10);
    return _mm256_shuffle_epi8(x, bytes);
  }
  static inline __attribute__((always_inline)) Vec r16(Vec x) {
    const Vec bytes = _mm256_setr_epi8(2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9, 2, 3,
                                       4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9);
    return _mm256_shuffle_epi8(x, bytes);
  }
  static inline __attribute__((always_inline)) Vec r63(Vec x) {
    // x + x, plus 1 where the top bit was set: the compare yields -1 there.
    return _mm256_sub_epi64(_mm256_add_epi64(x, x), _mm256_cmpgt_epi64(_mm256_setzero_si256(), x));
  }
};

}  // namespace

void compressAvx2(const Block* prev, const Block* ref, Block* next, bool xorInto, Word0Hint* hint) {
  compress256<RotateAvx2>(prev, ref, next, xorInto, hint);
}

}  // namespace argon2native

#endif
