// AVX2 block compression on 256-bit vectors. Compiled with -mavx2 only;
// called only after the CPU and OS checks.
#if defined(__x86_64__)
#include <immintrin.h>

#include "core/engine/block.h"
#include "core/engine/block_kernel.h"

namespace fastargon2 {

namespace {

using Vec = __m256i;

#define ARGON2_KERNEL_INLINE inline __attribute__((always_inline))

ARGON2_KERNEL_INLINE Vec xorv(Vec a, Vec b) { return _mm256_xor_si256(a, b); }

// Rotations by byte shuffles, and by add-and-shift for the rotation by 63.
ARGON2_KERNEL_INLINE Vec r32(Vec x) { return _mm256_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)); }
ARGON2_KERNEL_INLINE Vec r24(Vec x) {
  const Vec bytes = _mm256_setr_epi8(3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10, 3, 4, 5,
                                     6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10);
  return _mm256_shuffle_epi8(x, bytes);
}
ARGON2_KERNEL_INLINE Vec r16(Vec x) {
  const Vec bytes = _mm256_setr_epi8(2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9, 2, 3, 4,
                                     5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9);
  return _mm256_shuffle_epi8(x, bytes);
}
ARGON2_KERNEL_INLINE Vec r63(Vec x) {
  // x + x, plus 1 where the top bit was set: the compare yields -1 there.
  return _mm256_sub_epi64(_mm256_add_epi64(x, x), _mm256_cmpgt_epi64(_mm256_setzero_si256(), x));
}

// x + y + 2 * lo32(x) * lo32(y), four lanes at a time.
ARGON2_KERNEL_INLINE Vec blamka(Vec x, Vec y) {
  const Vec product = _mm256_mul_epu32(x, y);
  return _mm256_add_epi64(_mm256_add_epi64(x, y), _mm256_add_epi64(product, product));
}

// One G step on N independent (a, b, c, d) sets. G is a chain of dependent
// operations; several chains side by side keep the vector units busy while
// each waits for its multiply.
template <int N>
ARGON2_KERNEL_INLINE void mix(Vec* const (&a)[N], Vec* const (&b)[N], Vec* const (&c)[N],
                              Vec* const (&d)[N]) {
  for (int s = 0; s < N; ++s) *a[s] = blamka(*a[s], *b[s]);
  for (int s = 0; s < N; ++s) *d[s] = r32(xorv(*d[s], *a[s]));
  for (int s = 0; s < N; ++s) *c[s] = blamka(*c[s], *d[s]);
  for (int s = 0; s < N; ++s) *b[s] = r24(xorv(*b[s], *c[s]));
  for (int s = 0; s < N; ++s) *a[s] = blamka(*a[s], *b[s]);
  for (int s = 0; s < N; ++s) *d[s] = r16(xorv(*d[s], *a[s]));
  for (int s = 0; s < N; ++s) *c[s] = blamka(*c[s], *d[s]);
  for (int s = 0; s < N; ++s) *b[s] = r63(xorv(*b[s], *c[s]));
}

// Four rows, row r as x[4r] = words 0-3, x[4r+1] = 4-7, x[4r+2] = 8-11,
// x[4r+3] = 12-15. The diagonal step rotates b, c and d across the vector.
ARGON2_KERNEL_INLINE void permuteFourRows(Vec* x) {
  Vec* const a[4] = {&x[0], &x[4], &x[8], &x[12]};
  Vec* const b[4] = {&x[1], &x[5], &x[9], &x[13]};
  Vec* const c[4] = {&x[2], &x[6], &x[10], &x[14]};
  Vec* const d[4] = {&x[3], &x[7], &x[11], &x[15]};
  mix(a, b, c, d);
  for (int r = 0; r < 16; r += 4) {
    x[r + 1] = _mm256_permute4x64_epi64(x[r + 1], _MM_SHUFFLE(0, 3, 2, 1));
    x[r + 2] = _mm256_permute4x64_epi64(x[r + 2], _MM_SHUFFLE(1, 0, 3, 2));
    x[r + 3] = _mm256_permute4x64_epi64(x[r + 3], _MM_SHUFFLE(2, 1, 0, 3));
  }
  mix(a, b, c, d);
  for (int r = 0; r < 16; r += 4) {
    x[r + 1] = _mm256_permute4x64_epi64(x[r + 1], _MM_SHUFFLE(2, 1, 0, 3));
    x[r + 2] = _mm256_permute4x64_epi64(x[r + 2], _MM_SHUFFLE(1, 0, 3, 2));
    x[r + 3] = _mm256_permute4x64_epi64(x[r + 3], _MM_SHUFFLE(0, 3, 2, 1));
  }
}

// (x[1], y[0]) in each 128-bit half.
ARGON2_KERNEL_INLINE Vec down(Vec x, Vec y) { return _mm256_alignr_epi8(y, x, 8); }

// Groups of two columns: in group g, x[8g + k] holds row k's words of the
// two columns, one column per 128-bit half. Each half then sees
// a = x0 x1 (words 0-3 of its column), b = x2 x3, c = x4 x5, d = x6 x7, and
// the diagonal step moves words only within halves, which is cheaper than
// crossing them: b and d turn by one pair and the two halves of c swap.
template <int Groups>
ARGON2_KERNEL_INLINE void permuteColumns(Vec* x) {
  constexpr int kSets = 2 * Groups;
  Vec turned[Groups][4];  // b and d of the diagonal step
  Vec* a[kSets];
  Vec* b[kSets];
  Vec* c[kSets];
  Vec* d[kSets];
  for (int g = 0; g < Groups; ++g) {
    Vec* y = x + 8 * g;
    for (int h = 0; h < 2; ++h) {
      a[2 * g + h] = &y[h];
      b[2 * g + h] = &y[2 + h];
      c[2 * g + h] = &y[4 + h];
      d[2 * g + h] = &y[6 + h];
    }
  }
  mix(a, b, c, d);
  for (int g = 0; g < Groups; ++g) {
    Vec* y = x + 8 * g;
    turned[g][0] = down(y[2], y[3]);
    turned[g][1] = down(y[3], y[2]);
    turned[g][2] = down(y[7], y[6]);
    turned[g][3] = down(y[6], y[7]);
    for (int h = 0; h < 2; ++h) {
      b[2 * g + h] = &turned[g][h];
      c[2 * g + h] = &y[5 - h];
      d[2 * g + h] = &turned[g][2 + h];
    }
  }
  mix(a, b, c, d);
  for (int g = 0; g < Groups; ++g) {
    Vec* y = x + 8 * g;
    y[2] = down(turned[g][1], turned[g][0]);
    y[3] = down(turned[g][0], turned[g][1]);
    y[6] = down(turned[g][2], turned[g][3]);
    y[7] = down(turned[g][3], turned[g][2]);
  }
}

// Columns 2j .. 2j + 2 Groups - 1: vectors j .. j + Groups - 1 of each row.
template <int Groups>
ARGON2_KERNEL_INLINE Vec columnStep(const Vec* state, const Vec* keep, Vec* next, int j) {
  Vec x[8 * Groups];
  for (int g = 0; g < Groups; ++g) {
    for (int k = 0; k < 8; ++k) x[8 * g + k] = state[4 * k + j + g];
  }
  permuteColumns<Groups>(x);
  for (int g = 0; g < Groups; ++g) {
    for (int k = 0; k < 8; ++k) {
      x[8 * g + k] = xorv(x[8 * g + k], keep[4 * k + j + g]);
      _mm256_store_si256(next + 4 * k + j + g, x[8 * g + k]);
    }
  }
  return x[0];  // words 0-3 of row 0 of column pair j
}

}  // namespace

void compressAvx2(const Block* prev, const Block* ref, Block* next, bool xorInto, Word0Hint* hint) {
  const auto* p = reinterpret_cast<const Vec*>(prev->v);
  const auto* r = reinterpret_cast<const Vec*>(ref->v);
  auto* n = reinterpret_cast<Vec*>(next->v);
  Vec keep[32];   // R = prev ^ ref, with the old block folded in when xoring
  Vec state[32];  // after the row step
  // Rows 4h .. 4h+3 are vectors 16h .. 16h+15.
  for (int h = 0; h < 2; ++h) {
    Vec x[16];
    for (int k = 0; k < 16; ++k) {
      x[k] = xorv(_mm256_load_si256(p + 16 * h + k), _mm256_load_si256(r + 16 * h + k));
      keep[16 * h + k] = xorInto ? xorv(x[k], _mm256_load_si256(n + 16 * h + k)) : x[k];
    }
    permuteFourRows(x);
    for (int k = 0; k < 16; ++k) state[16 * h + k] = x[k];
  }
  // Columns 0 and 1 go first and alone: word 0 of the new block, which
  // picks the next block's reference, is then final, and the fill can start
  // fetching that reference while the other six columns are computed.
  const Vec first = columnStep<1>(state, keep, n, 0);
  if (hint != nullptr) {
    hint->notify(hint, static_cast<uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(first))));
  }
  columnStep<2>(state, keep, n, 1);
  columnStep<1>(state, keep, n, 3);
}

#undef ARGON2_KERNEL_INLINE

}  // namespace fastargon2

#endif
