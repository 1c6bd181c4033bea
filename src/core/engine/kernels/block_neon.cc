// NEON (Advanced SIMD) block compression for AArch64, where it is part of
// the baseline: no flags of its own, chosen on every arm64 CPU.
//
// A register holds two words. Row r is registers 8r .. 8r+7 of the block
// and column pair c the registers 8k + c of every row k, so both phases
// load a permutation's sixteen words as eight registers in the same order
// (a = 0, 1; b = 2, 3; c = 4, 5; d = 6, 7) and neither transposes.
#if defined(__aarch64__)
#include <arm_neon.h>

#include <cstdint>

#include "core/engine/block_kernel.h"

namespace fastargon2 {

namespace {

using Vec = uint64x2_t;

#define ARGON2_KERNEL_INLINE inline __attribute__((always_inline))

// x + y + 2 * lo32(x) * lo32(y) for two pairs of registers: one UZP1
// gathers the low halves of both, and the product is added twice by
// multiply-accumulates instead of being doubled and added.
ARGON2_KERNEL_INLINE void blamka2(Vec& x0, Vec& x1, Vec y0, Vec y1) {
  const uint32x4_t xl = vuzp1q_u32(vreinterpretq_u32_u64(x0), vreinterpretq_u32_u64(x1));
  const uint32x4_t yl = vuzp1q_u32(vreinterpretq_u32_u64(y0), vreinterpretq_u32_u64(y1));
  const uint32x2_t xl0 = vget_low_u32(xl);
  const uint32x2_t yl0 = vget_low_u32(yl);
  x0 = vmlal_u32(vmlal_u32(vaddq_u64(x0, y0), xl0, yl0), xl0, yl0);
  x1 = vmlal_high_u32(vmlal_high_u32(vaddq_u64(x1, y1), xl, yl), xl, yl);
}

// Rotations right: 32 by swapping the halves, 24 and 16 by a byte table,
// 63 by a shift and a shift-insert.
struct Rotations {
  uint8x16_t by24;
  uint8x16_t by16;
};

ARGON2_KERNEL_INLINE Vec ror32(Vec x) {
  return vreinterpretq_u64_u32(vrev64q_u32(vreinterpretq_u32_u64(x)));
}
ARGON2_KERNEL_INLINE Vec rorBytes(Vec x, uint8x16_t table) {
  return vreinterpretq_u64_u8(vqtbl1q_u8(vreinterpretq_u8_u64(x), table));
}
ARGON2_KERNEL_INLINE Vec ror63(Vec x) { return vsriq_n_u64(vshlq_n_u64(x, 1), x, 63); }

// Sixteen words of one permutation: a = v[0..1], b = v[2..3], c = v[4..5],
// d = v[6..7].
struct State {
  Vec v[8];
};

// One G over the four columns (or diagonals) of N states side by side:
// G is a chain of dependent steps, and independent chains keep the vector
// pipes busy while each waits.
template <int N>
ARGON2_KERNEL_INLINE void mix(State* s, const Rotations& rot) {
  for (int i = 0; i < N; ++i) blamka2(s[i].v[0], s[i].v[1], s[i].v[2], s[i].v[3]);
  for (int i = 0; i < N; ++i) {
    s[i].v[6] = ror32(veorq_u64(s[i].v[6], s[i].v[0]));
    s[i].v[7] = ror32(veorq_u64(s[i].v[7], s[i].v[1]));
  }
  for (int i = 0; i < N; ++i) blamka2(s[i].v[4], s[i].v[5], s[i].v[6], s[i].v[7]);
  for (int i = 0; i < N; ++i) {
    s[i].v[2] = rorBytes(veorq_u64(s[i].v[2], s[i].v[4]), rot.by24);
    s[i].v[3] = rorBytes(veorq_u64(s[i].v[3], s[i].v[5]), rot.by24);
  }
  for (int i = 0; i < N; ++i) blamka2(s[i].v[0], s[i].v[1], s[i].v[2], s[i].v[3]);
  for (int i = 0; i < N; ++i) {
    s[i].v[6] = rorBytes(veorq_u64(s[i].v[6], s[i].v[0]), rot.by16);
    s[i].v[7] = rorBytes(veorq_u64(s[i].v[7], s[i].v[1]), rot.by16);
  }
  for (int i = 0; i < N; ++i) blamka2(s[i].v[4], s[i].v[5], s[i].v[6], s[i].v[7]);
  for (int i = 0; i < N; ++i) {
    s[i].v[2] = ror63(veorq_u64(s[i].v[2], s[i].v[4]));
    s[i].v[3] = ror63(veorq_u64(s[i].v[3], s[i].v[5]));
  }
}

// P on N states: the column step, b, c and d turned by one, two and three
// words for the diagonal step, and back. Turning c is swapping its two
// registers, which costs nothing.
template <int N>
ARGON2_KERNEL_INLINE void permute(State* s, const Rotations& rot) {
  mix<N>(s, rot);
  for (int i = 0; i < N; ++i) {
    const Vec b0 = s[i].v[2], b1 = s[i].v[3], c0 = s[i].v[4], d0 = s[i].v[6], d1 = s[i].v[7];
    s[i].v[2] = vextq_u64(b0, b1, 1);
    s[i].v[3] = vextq_u64(b1, b0, 1);
    s[i].v[4] = s[i].v[5];
    s[i].v[5] = c0;
    s[i].v[6] = vextq_u64(d1, d0, 1);
    s[i].v[7] = vextq_u64(d0, d1, 1);
  }
  mix<N>(s, rot);
  for (int i = 0; i < N; ++i) {
    const Vec b0 = s[i].v[2], b1 = s[i].v[3], c0 = s[i].v[4], d0 = s[i].v[6], d1 = s[i].v[7];
    s[i].v[2] = vextq_u64(b1, b0, 1);
    s[i].v[3] = vextq_u64(b0, b1, 1);
    s[i].v[4] = s[i].v[5];
    s[i].v[5] = c0;
    s[i].v[6] = vextq_u64(d0, d1, 1);
    s[i].v[7] = vextq_u64(d1, d0, 1);
  }
}

ARGON2_KERNEL_INLINE Vec load(const Block* block, int reg) { return vld1q_u64(block->v + 2 * reg); }
ARGON2_KERNEL_INLINE void store(Block* block, int reg, Vec x) { vst1q_u64(block->v + 2 * reg, x); }

// Column pairs c .. c + 1: read from the rows' results, finished with what
// next holds (R, or R and the old block) and stored there.
ARGON2_KERNEL_INLINE void columnPairs(const Block& rows, Block* next, int c, const Rotations& rot) {
  State s[2];
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 8; ++k) s[i].v[k] = load(&rows, 8 * k + c + i);
  }
  permute<2>(s, rot);
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 8; ++k) {
      const int reg = 8 * k + c + i;
      store(next, reg, veorq_u64(s[i].v[k], load(next, reg)));
    }
  }
}

}  // namespace

void compressNeon(const Block* prev, const Block* ref, Block* next, bool xorInto, Word0Hint* hint) {
  static constexpr uint8_t kBy24[16] = {3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10};
  static constexpr uint8_t kBy16[16] = {2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9};
  const Rotations rot = {vld1q_u8(kBy24), vld1q_u8(kBy16)};
  // next first receives R = prev ^ ref (with the old block folded in when
  // xoring), which the end adds to P(R); the rows' results wait in `rows`.
  Block rows;
  for (int r = 0; r < 8; r += 2) {
    State s[2];
    for (int i = 0; i < 2; ++i) {
      for (int k = 0; k < 8; ++k) {
        const int reg = 8 * (r + i) + k;
        s[i].v[k] = veorq_u64(load(prev, reg), load(ref, reg));
        store(next, reg, xorInto ? veorq_u64(s[i].v[k], load(next, reg)) : s[i].v[k]);
      }
    }
    permute<2>(s, rot);
    for (int i = 0; i < 2; ++i) {
      for (int k = 0; k < 8; ++k) store(&rows, 8 * (r + i) + k, s[i].v[k]);
    }
  }
  // Column pair 0 and 1 first: word 0 of the new block, which picks the
  // next block's reference, is then final.
  columnPairs(rows, next, 0, rot);
  if (hint != nullptr) hint->notify(hint, next->v[0]);
  columnPairs(rows, next, 2, rot);
  columnPairs(rows, next, 4, rot);
  columnPairs(rows, next, 6, rot);
}

#undef ARGON2_KERNEL_INLINE

}  // namespace fastargon2

#endif
