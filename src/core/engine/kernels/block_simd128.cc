// Block compression on 128-bit WebAssembly SIMD (-msimd128, this file
// only). A module holding it validates only on a host with SIMD, so the
// package ships a second module without it; inside this one the choice is
// made at build time.
//
// The layout is the NEON kernel's: a register holds two words, row r is
// registers 8r .. 8r+7 and column pair c the registers 8k + c of every row,
// so both phases load a permutation's sixteen words as eight registers in
// the same order (a = 0, 1; b = 2, 3; c = 4, 5; d = 6, 7).
#if defined(__wasm_simd128__) && defined(FAST_ARGON2_WASM_SIMD128)
#include <wasm_simd128.h>

#include <cstdint>

#include "core/engine/block_kernel.h"

namespace fastargon2 {

namespace {

using Vec = v128_t;

#define ARGON2_KERNEL_INLINE inline __attribute__((always_inline))

// x + y + 2 * lo32(x) * lo32(y) for two pairs of registers: one shuffle
// gathers the low halves of both, and the widening multiplies take two
// lanes each.
ARGON2_KERNEL_INLINE void blamka2(Vec& x0, Vec& x1, Vec y0, Vec y1) {
  const Vec xl = wasm_i32x4_shuffle(x0, x1, 0, 2, 4, 6);
  const Vec yl = wasm_i32x4_shuffle(y0, y1, 0, 2, 4, 6);
  const Vec p0 = wasm_u64x2_extmul_low_u32x4(xl, yl);
  const Vec p1 = wasm_u64x2_extmul_high_u32x4(xl, yl);
  x0 = wasm_i64x2_add(wasm_i64x2_add(x0, y0), wasm_i64x2_add(p0, p0));
  x1 = wasm_i64x2_add(wasm_i64x2_add(x1, y1), wasm_i64x2_add(p1, p1));
}

// Rotations right: 32, 24 and 16 by moving bytes, 63 by a shift each way.
ARGON2_KERNEL_INLINE Vec ror32(Vec x) { return wasm_i32x4_shuffle(x, x, 1, 0, 3, 2); }
ARGON2_KERNEL_INLINE Vec ror24(Vec x) {
  return wasm_i8x16_shuffle(x, x, 3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10);
}
ARGON2_KERNEL_INLINE Vec ror16(Vec x) {
  return wasm_i8x16_shuffle(x, x, 2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9);
}
ARGON2_KERNEL_INLINE Vec ror63(Vec x) {
  return wasm_v128_or(wasm_i64x2_add(x, x), wasm_u64x2_shr(x, 63));
}

// [a1, b0]: the NEON kernel's vextq_u64(a, b, 1).
ARGON2_KERNEL_INLINE Vec straddle(Vec a, Vec b) { return wasm_i64x2_shuffle(a, b, 1, 2); }

// Sixteen words of one permutation: a = v[0..1], b = v[2..3], c = v[4..5],
// d = v[6..7].
struct State {
  Vec v[8];
};

// One G over the four columns (or diagonals) of a state.
ARGON2_KERNEL_INLINE void mix(State& s) {
  blamka2(s.v[0], s.v[1], s.v[2], s.v[3]);
  s.v[6] = ror32(wasm_v128_xor(s.v[6], s.v[0]));
  s.v[7] = ror32(wasm_v128_xor(s.v[7], s.v[1]));
  blamka2(s.v[4], s.v[5], s.v[6], s.v[7]);
  s.v[2] = ror24(wasm_v128_xor(s.v[2], s.v[4]));
  s.v[3] = ror24(wasm_v128_xor(s.v[3], s.v[5]));
  blamka2(s.v[0], s.v[1], s.v[2], s.v[3]);
  s.v[6] = ror16(wasm_v128_xor(s.v[6], s.v[0]));
  s.v[7] = ror16(wasm_v128_xor(s.v[7], s.v[1]));
  blamka2(s.v[4], s.v[5], s.v[6], s.v[7]);
  s.v[2] = ror63(wasm_v128_xor(s.v[2], s.v[4]));
  s.v[3] = ror63(wasm_v128_xor(s.v[3], s.v[5]));
}

// P: the column step, b, c and d turned by one, two and three words for the
// diagonal step, and back. One state at a time: the hosts' code generators
// have sixteen vector registers, and a second state would spill.
ARGON2_KERNEL_INLINE void permute(State& s) {
  mix(s);
  Vec b0 = s.v[2], b1 = s.v[3], c0 = s.v[4], d0 = s.v[6], d1 = s.v[7];
  s.v[2] = straddle(b0, b1);
  s.v[3] = straddle(b1, b0);
  s.v[4] = s.v[5];
  s.v[5] = c0;
  s.v[6] = straddle(d1, d0);
  s.v[7] = straddle(d0, d1);
  mix(s);
  b0 = s.v[2], b1 = s.v[3], c0 = s.v[4], d0 = s.v[6], d1 = s.v[7];
  s.v[2] = straddle(b1, b0);
  s.v[3] = straddle(b0, b1);
  s.v[4] = s.v[5];
  s.v[5] = c0;
  s.v[6] = straddle(d0, d1);
  s.v[7] = straddle(d1, d0);
}

ARGON2_KERNEL_INLINE Vec load(const Block* block, int reg) {
  return wasm_v128_load(block->v + 2 * reg);
}
ARGON2_KERNEL_INLINE void store(Block* block, int reg, Vec x) {
  wasm_v128_store(block->v + 2 * reg, x);
}

// Column pair c: read from the rows' results, finished with what next holds
// (R, or R and the old block) and stored there.
ARGON2_KERNEL_INLINE void columnPair(const Block& rows, Block* next, int c) {
  State s;
  for (int k = 0; k < 8; ++k) s.v[k] = load(&rows, 8 * k + c);
  permute(s);
  for (int k = 0; k < 8; ++k) {
    const int reg = 8 * k + c;
    store(next, reg, wasm_v128_xor(s.v[k], load(next, reg)));
  }
}

}  // namespace

void compressSimd128(const Block* prev, const Block* ref, Block* next, bool xorInto,
                     Word0Hint* hint) {
  // next first receives R = prev ^ ref (with the old block folded in when
  // xoring), which the end adds to P(R); the rows' results wait in `rows`.
  Block rows;
  for (int r = 0; r < 8; ++r) {
    State s;
    for (int k = 0; k < 8; ++k) {
      const int reg = 8 * r + k;
      s.v[k] = wasm_v128_xor(load(prev, reg), load(ref, reg));
      store(next, reg, xorInto ? wasm_v128_xor(s.v[k], load(next, reg)) : s.v[k]);
    }
    permute(s);
    for (int k = 0; k < 8; ++k) store(&rows, 8 * r + k, s.v[k]);
  }
  // Column pair 0 first: word 0 of the new block, which picks the next
  // block's reference, is then final.
  columnPair(rows, next, 0);
  if (hint != nullptr) hint->notify(hint, next->v[0]);
  for (int c = 1; c < 8; ++c) columnPair(rows, next, c);
}

#undef ARGON2_KERNEL_INLINE

}  // namespace fastargon2

#endif
