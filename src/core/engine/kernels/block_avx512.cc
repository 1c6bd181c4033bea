// AVX-512 block compression on 512-bit registers. Compiled with -mavx512f
// -mavx512vl only; called only after the CPU and OS checks (opmask and ZMM
// state enabled).
//
// The block is a grid of 4 x 4 registers: x[4m + q] holds words 4q .. 4q+3
// of row 2m in its low half and of row 2m + 1 in its high half. Grid row m
// is then the (a, b, c, d) of rows 2m and 2m + 1, and grid column q the
// (a, b, c, d) of columns 2q and 2q + 1 (RFC 9106 3.6), so both phases work
// on the registers as loaded and neither transposes: only the diagonal
// steps move words, within a register.
#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics pass a deliberately undefined value as the
// unused merge operand, which its own -Wuninitialized then reports.
// Clang has no such warning group (and the fuzz and sanitizer builds use it).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

#include <cstdint>

#include "core/engine/block_kernel.h"

namespace fastargon2 {

namespace {

using Vec = __m512i;

#define ARGON2_KERNEL_INLINE inline __attribute__((always_inline))

// Which of a register's eight words each lane holds: word 4t + j is word j
// of the register's four in row t of its pair.
struct Layout {
  int word[8];
};

struct alignas(64) LaneIndex {
  int64_t lane[8];
};

constexpr Layout kNatural = {{0, 1, 2, 3, 4, 5, 6, 7}};

// The row phase's diagonal step turns each row's four words by k.
constexpr Layout rowTurned(int k) {
  Layout out{};
  for (int i = 0; i < 8; ++i) out.word[i] = (i & 4) | ((i + k) & 3);
  return out;
}

// In the column phase, word 4t + j is at position 2t + (j & 1) of column
// j >> 1; the diagonal step turns each column's positions by k.
constexpr Layout columnTurned(Layout from, int k) {
  Layout out{};
  for (int i = 0; i < 8; ++i) {
    const int w = from.word[i];
    const int column = (w & 3) >> 1;
    const int position = ((((w >> 2) << 1) | (w & 1)) + k) & 3;
    out.word[i] = ((position >> 1) << 2) | (column << 1) | (position & 1);
  }
  return out;
}

// The permutation that takes a register in layout `from` to layout `to`.
constexpr LaneIndex moveTo(Layout from, Layout to) {
  LaneIndex out{};
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      if (from.word[j] == to.word[i]) out.lane[i] = j;
    }
  }
  return out;
}

// The row phase leaves grid column q turned by q (its diagonal step is not
// undone), so each column group has its own turns and its own way back.
template <int Q>
struct ColumnGroup {
  static constexpr Layout kStart = rowTurned(Q);
  static constexpr LaneIndex kTurn[4] = {
      moveTo(kStart, kStart), moveTo(kStart, columnTurned(kStart, 1)),
      moveTo(kStart, columnTurned(kStart, 2)), moveTo(kStart, columnTurned(kStart, 3))};
  // Grid row m ends turned by m on top of the start layout.
  static constexpr LaneIndex kHome[4] = {
      moveTo(kStart, kNatural), moveTo(columnTurned(kStart, 1), kNatural),
      moveTo(columnTurned(kStart, 2), kNatural), moveTo(columnTurned(kStart, 3), kNatural)};
};

ARGON2_KERNEL_INLINE Vec permute(const LaneIndex& index, Vec x) {
  return _mm512_permutexvar_epi64(_mm512_load_si512(index.lane), x);
}

// x + y + 2 * lo32(x) * lo32(y) on every lane.
ARGON2_KERNEL_INLINE Vec blamka(Vec x, Vec y) {
  const Vec product = _mm512_mul_epu32(x, y);
  return _mm512_add_epi64(_mm512_add_epi64(x, y), _mm512_add_epi64(product, product));
}

// One G on N independent (a, b, c, d) sets, interleaved so the vector units
// always have a chain whose inputs are ready.
template <int N>
ARGON2_KERNEL_INLINE void mix(Vec* const (&a)[N], Vec* const (&b)[N], Vec* const (&c)[N],
                              Vec* const (&d)[N]) {
#pragma GCC unroll 4
  for (int s = 0; s < N; ++s) *a[s] = blamka(*a[s], *b[s]);
#pragma GCC unroll 4
  for (int s = 0; s < N; ++s) *d[s] = _mm512_ror_epi64(_mm512_xor_si512(*d[s], *a[s]), 32);
#pragma GCC unroll 4
  for (int s = 0; s < N; ++s) *c[s] = blamka(*c[s], *d[s]);
#pragma GCC unroll 4
  for (int s = 0; s < N; ++s) *b[s] = _mm512_ror_epi64(_mm512_xor_si512(*b[s], *c[s]), 24);
#pragma GCC unroll 4
  for (int s = 0; s < N; ++s) *a[s] = blamka(*a[s], *b[s]);
#pragma GCC unroll 4
  for (int s = 0; s < N; ++s) *d[s] = _mm512_ror_epi64(_mm512_xor_si512(*d[s], *a[s]), 16);
#pragma GCC unroll 4
  for (int s = 0; s < N; ++s) *c[s] = blamka(*c[s], *d[s]);
#pragma GCC unroll 4
  for (int s = 0; s < N; ++s) *b[s] = _mm512_ror_epi64(_mm512_xor_si512(*b[s], *c[s]), 63);
}

// P on the eight rows, two per grid row. The diagonal step turns b, c and
// d by one, two and three words within each row (each 256-bit half).
ARGON2_KERNEL_INLINE void rowPhase(Vec* x) {
  Vec* const a[4] = {&x[0], &x[4], &x[8], &x[12]};
  Vec* const b[4] = {&x[1], &x[5], &x[9], &x[13]};
  Vec* const c[4] = {&x[2], &x[6], &x[10], &x[14]};
  Vec* const d[4] = {&x[3], &x[7], &x[11], &x[15]};
  mix<4>(a, b, c, d);
#pragma GCC unroll 4
  for (int s = 0; s < 4; ++s) {
    *b[s] = _mm512_permutex_epi64(*b[s], 0x39);
    *c[s] = _mm512_permutex_epi64(*c[s], 0x4E);
    *d[s] = _mm512_permutex_epi64(*d[s], 0x93);
  }
  mix<4>(a, b, c, d);
}

// Register x[4m + q] of a block: its two 256-bit halves.
ARGON2_KERNEL_INLINE __m256i* half(Block* block, int reg, int h) {
  return reinterpret_cast<__m256i*>(block->v + 16 * (2 * (reg >> 2) + h) + 4 * (reg & 3));
}
ARGON2_KERNEL_INLINE const __m256i* half(const Block* block, int reg, int h) {
  return half(const_cast<Block*>(block), reg, h);
}

// Brings a register home to the natural layout, folds in what `next` holds
// (R, or R and the old block) and stores it there. Returns the low half.
ARGON2_KERNEL_INLINE __m256i finish(const LaneIndex& home, bool turned, Vec x, Block* next,
                                    int reg) {
  if (turned) x = permute(home, x);
  const __m256i low = _mm256_xor_si256(_mm512_castsi512_si256(x), *half(next, reg, 0));
  const __m256i high = _mm256_xor_si256(_mm512_extracti64x4_epi64(x, 1), *half(next, reg, 1));
  _mm256_store_si256(half(next, reg, 0), low);
  _mm256_store_si256(half(next, reg, 1), high);
  return low;
}

// P on grid columns Q .. Q + N - 1 (block columns 2Q .. 2Q + 2N - 1), then
// their part of the result. Returns the low half of x[Q] as stored.
template <int Q, int N>
ARGON2_KERNEL_INLINE __m256i columnGroups(Vec* x, Block* next) {
  Vec* a[N];
  Vec* b[N];
  Vec* c[N];
  Vec* d[N];
#pragma GCC unroll 4
  for (int s = 0; s < N; ++s) {
    a[s] = &x[Q + s];
    b[s] = &x[4 + Q + s];
    c[s] = &x[8 + Q + s];
    d[s] = &x[12 + Q + s];
  }
  const LaneIndex* const turn[4] = {ColumnGroup<Q>::kTurn, ColumnGroup<(Q + 1) & 3>::kTurn,
                                    ColumnGroup<(Q + 2) & 3>::kTurn,
                                    ColumnGroup<(Q + 3) & 3>::kTurn};
  const LaneIndex* const home[4] = {ColumnGroup<Q>::kHome, ColumnGroup<(Q + 1) & 3>::kHome,
                                    ColumnGroup<(Q + 2) & 3>::kHome,
                                    ColumnGroup<(Q + 3) & 3>::kHome};
  mix<N>(a, b, c, d);
#pragma GCC unroll 4
  for (int s = 0; s < N; ++s) {
    *b[s] = permute(turn[s][1], *b[s]);
    // Two positions on is the other row of the pair, whatever the start.
    *c[s] = _mm512_shuffle_i64x2(*c[s], *c[s], 0x4E);
    *d[s] = permute(turn[s][3], *d[s]);
  }
  mix<N>(a, b, c, d);
  __m256i first = _mm256_setzero_si256();
#pragma GCC unroll 4
  for (int s = 0; s < N; ++s) {
#pragma GCC unroll 4
    for (int m = 0; m < 4; ++m) {
      const __m256i low =
          finish(home[s][m], Q + s != 0 || m != 0, x[4 * m + Q + s], next, 4 * m + Q + s);
      if (s == 0 && m == 0) first = low;
    }
  }
  return first;
}

// x = R = prev ^ ref; next = R, or R ^ next when xoring.
template <bool XorInto>
ARGON2_KERNEL_INLINE void load(Vec* x, const Block* prev, const Block* ref, Block* next) {
#pragma GCC unroll 16
  for (int k = 0; k < 16; ++k) {
    __m256i low = _mm256_xor_si256(*half(prev, k, 0), *half(ref, k, 0));
    __m256i high = _mm256_xor_si256(*half(prev, k, 1), *half(ref, k, 1));
    x[k] = _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
    if (XorInto) {
      low = _mm256_xor_si256(low, *half(next, k, 0));
      high = _mm256_xor_si256(high, *half(next, k, 1));
    }
    _mm256_store_si256(half(next, k, 0), low);
    _mm256_store_si256(half(next, k, 1), high);
  }
}

}  // namespace

void compressAvx512(const Block* prev, const Block* ref, Block* next, bool xorInto,
                    Word0Hint* hint) {
  // next first receives R = prev ^ ref (with the old block folded in when
  // xoring), which the end adds to P(R): that needs no registers meanwhile.
  Vec x[16];
  if (xorInto) {
    load<true>(x, prev, ref, next);
  } else {
    load<false>(x, prev, ref, next);
  }
  rowPhase(x);
  if (hint == nullptr) {
    columnGroups<0, 4>(x, next);
    return;
  }
  // Columns 0 and 1 go first: word 0 of the new block, which picks the
  // next block's reference, is then final, and the fill can start fetching
  // that reference while the other columns are computed. That costs some
  // of the parallelism of the four groups side by side, so it is done only
  // when someone listens.
  const __m256i first = columnGroups<0, 1>(x, next);
  hint->notify(hint, static_cast<uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(first))));
  columnGroups<1, 3>(x, next);
}

#undef ARGON2_KERNEL_INLINE

}  // namespace fastargon2

#endif
