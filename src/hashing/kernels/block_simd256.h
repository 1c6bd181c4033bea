// The block compression on 256-bit vectors, shared by the AVX2 and the
// AVX-512VL kernels, which differ only in how they rotate 64-bit lanes.
// Include only from a kernel file: everything here has internal linkage, so
// each kernel gets its own copy compiled with its own flags and the linker
// can never hand one kernel's code to another.
#pragma once

#include <immintrin.h>

#include "hashing/block.h"

namespace argon2native {
namespace {

using Vec = __m256i;

#define ARGON2_KERNEL_INLINE inline __attribute__((always_inline))

ARGON2_KERNEL_INLINE Vec xorv(Vec a, Vec b) { return _mm256_xor_si256(a, b); }

// x + y + 2 * lo32(x) * lo32(y), four lanes at a time.
ARGON2_KERNEL_INLINE Vec blamka(Vec x, Vec y) {
  const Vec product = _mm256_mul_epu32(x, y);
  return _mm256_add_epi64(_mm256_add_epi64(x, y), _mm256_add_epi64(product, product));
}

// One G step on four independent (a, b, c, d) sets given as v[4 * s + 0..3].
// G is a chain of dependent operations; four chains side by side keep the
// vector units busy while each waits for its multiply.
template <class Rotate>
ARGON2_KERNEL_INLINE void mixFour(Vec* a[4], Vec* b[4], Vec* c[4], Vec* d[4]) {
  for (int s = 0; s < 4; ++s) *a[s] = blamka(*a[s], *b[s]);
  for (int s = 0; s < 4; ++s) *d[s] = Rotate::r32(xorv(*d[s], *a[s]));
  for (int s = 0; s < 4; ++s) *c[s] = blamka(*c[s], *d[s]);
  for (int s = 0; s < 4; ++s) *b[s] = Rotate::r24(xorv(*b[s], *c[s]));
  for (int s = 0; s < 4; ++s) *a[s] = blamka(*a[s], *b[s]);
  for (int s = 0; s < 4; ++s) *d[s] = Rotate::r16(xorv(*d[s], *a[s]));
  for (int s = 0; s < 4; ++s) *c[s] = blamka(*c[s], *d[s]);
  for (int s = 0; s < 4; ++s) *b[s] = Rotate::r63(xorv(*b[s], *c[s]));
}

// Four rows, row r as x[4r] = words 0-3, x[4r+1] = 4-7, x[4r+2] = 8-11,
// x[4r+3] = 12-15. The diagonal step rotates b, c and d across the vector.
template <class Rotate>
ARGON2_KERNEL_INLINE void permuteFourRows(Vec* x) {
  Vec* a[4] = {&x[0], &x[4], &x[8], &x[12]};
  Vec* b[4] = {&x[1], &x[5], &x[9], &x[13]};
  Vec* c[4] = {&x[2], &x[6], &x[10], &x[14]};
  Vec* d[4] = {&x[3], &x[7], &x[11], &x[15]};
  mixFour<Rotate>(a, b, c, d);
  for (int r = 0; r < 16; r += 4) {
    x[r + 1] = _mm256_permute4x64_epi64(x[r + 1], _MM_SHUFFLE(0, 3, 2, 1));
    x[r + 2] = _mm256_permute4x64_epi64(x[r + 2], _MM_SHUFFLE(1, 0, 3, 2));
    x[r + 3] = _mm256_permute4x64_epi64(x[r + 3], _MM_SHUFFLE(2, 1, 0, 3));
  }
  mixFour<Rotate>(a, b, c, d);
  for (int r = 0; r < 16; r += 4) {
    x[r + 1] = _mm256_permute4x64_epi64(x[r + 1], _MM_SHUFFLE(2, 1, 0, 3));
    x[r + 2] = _mm256_permute4x64_epi64(x[r + 2], _MM_SHUFFLE(1, 0, 3, 2));
    x[r + 3] = _mm256_permute4x64_epi64(x[r + 3], _MM_SHUFFLE(0, 3, 2, 1));
  }
}

// (x[1], y[0]) in each 128-bit half.
ARGON2_KERNEL_INLINE Vec down(Vec x, Vec y) { return _mm256_alignr_epi8(y, x, 8); }

// Four columns: x[k] holds row k's words of columns 2j and 2j+1, x[8 + k]
// those of columns 2j+2 and 2j+3, one column per 128-bit half. Each half of
// a group of eight then sees a = x0 x1 (words 0-3 of its column), b = x2 x3,
// c = x4 x5, d = x6 x7, and the diagonal step moves words only within
// halves, which is cheaper than crossing them: b and d turn by one pair
// and the two halves of c swap.
template <class Rotate>
ARGON2_KERNEL_INLINE void permuteFourColumns(Vec* x) {
  Vec* y = x + 8;
  {
    Vec* a[4] = {&x[0], &x[1], &y[0], &y[1]};
    Vec* b[4] = {&x[2], &x[3], &y[2], &y[3]};
    Vec* c[4] = {&x[4], &x[5], &y[4], &y[5]};
    Vec* d[4] = {&x[6], &x[7], &y[6], &y[7]};
    mixFour<Rotate>(a, b, c, d);
  }
  Vec b0 = down(x[2], x[3]), b1 = down(x[3], x[2]);
  Vec d0 = down(x[7], x[6]), d1 = down(x[6], x[7]);
  Vec e0 = down(y[2], y[3]), e1 = down(y[3], y[2]);
  Vec f0 = down(y[7], y[6]), f1 = down(y[6], y[7]);
  {
    Vec* a[4] = {&x[0], &x[1], &y[0], &y[1]};
    Vec* b[4] = {&b0, &b1, &e0, &e1};
    Vec* c[4] = {&x[5], &x[4], &y[5], &y[4]};
    Vec* d[4] = {&d0, &d1, &f0, &f1};
    mixFour<Rotate>(a, b, c, d);
  }
  x[2] = down(b1, b0);
  x[3] = down(b0, b1);
  x[6] = down(d0, d1);
  x[7] = down(d1, d0);
  y[2] = down(e1, e0);
  y[3] = down(e0, e1);
  y[6] = down(f0, f1);
  y[7] = down(f1, f0);
}

template <class Rotate>
ARGON2_KERNEL_INLINE void compress256(const Block* prev, const Block* ref, Block* next,
                                      bool xorInto) {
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
    permuteFourRows<Rotate>(x);
    for (int k = 0; k < 16; ++k) state[16 * h + k] = x[k];
  }
  // Columns 2j and 2j+1 are vector j of each row k: 4k + j. Word 0 of the
  // new block (the next block's pseudo-random input) comes out first.
  for (int j = 0; j < 4; j += 2) {
    Vec x[16];
    for (int k = 0; k < 8; ++k) {
      x[k] = state[4 * k + j];
      x[8 + k] = state[4 * k + j + 1];
    }
    permuteFourColumns<Rotate>(x);
    for (int k = 0; k < 8; ++k) {
      _mm256_store_si256(n + 4 * k + j, xorv(x[k], keep[4 * k + j]));
      _mm256_store_si256(n + 4 * k + j + 1, xorv(x[8 + k], keep[4 * k + j + 1]));
    }
  }
}

#undef ARGON2_KERNEL_INLINE

}  // namespace
}  // namespace argon2native
