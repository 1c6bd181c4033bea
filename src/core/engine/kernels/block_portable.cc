// Plain C++ block compression: the reference the vector kernels are
// checked against, and the fallback on any CPU.
#include <cstdint>

#include "core/engine/block_kernel.h"

namespace fastargon2 {

namespace {

inline uint64_t rotr(uint64_t x, unsigned n) { return (x >> n) | (x << (64 - n)); }

// BLAKE2b's addition with the multiplication that makes BlaMka.
inline uint64_t blamka(uint64_t x, uint64_t y) {
  const uint64_t product =
      static_cast<uint64_t>(static_cast<uint32_t>(x)) * static_cast<uint32_t>(y);
  return x + y + 2 * product;
}

inline void mix(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d) {
  a = blamka(a, b);
  d = rotr(d ^ a, 32);
  c = blamka(c, d);
  b = rotr(b ^ c, 24);
  a = blamka(a, b);
  d = rotr(d ^ a, 16);
  c = blamka(c, d);
  b = rotr(b ^ c, 63);
}

// The permutation P over 16 words given by their positions in the block.
inline void permute(uint64_t* w, const unsigned (&at)[16]) {
  uint64_t v[16];
  for (int i = 0; i < 16; ++i) v[i] = w[at[i]];
  mix(v[0], v[4], v[8], v[12]);
  mix(v[1], v[5], v[9], v[13]);
  mix(v[2], v[6], v[10], v[14]);
  mix(v[3], v[7], v[11], v[15]);
  mix(v[0], v[5], v[10], v[15]);
  mix(v[1], v[6], v[11], v[12]);
  mix(v[2], v[7], v[8], v[13]);
  mix(v[3], v[4], v[9], v[14]);
  for (int i = 0; i < 16; ++i) w[at[i]] = v[i];
}

}  // namespace

// Word 0 is final only at the end here, too late to be worth a hint.
void compressPortable(const Block* prev, const Block* ref, Block* next, bool xorInto,
                      Word0Hint* /*hint*/) {
  uint64_t r[kBlockWords];
  uint64_t keep[kBlockWords];
  for (size_t i = 0; i < kBlockWords; ++i) {
    r[i] = prev->v[i] ^ ref->v[i];
    keep[i] = xorInto ? r[i] ^ next->v[i] : r[i];
  }
  // Rows: eight runs of 16 consecutive words.
  for (unsigned row = 0; row < 8; ++row) {
    unsigned at[16];
    for (unsigned k = 0; k < 16; ++k) at[k] = 16 * row + k;
    permute(r, at);
  }
  // Columns: word pairs 2c, 2c+1 taken from each of the eight rows.
  for (unsigned column = 0; column < 8; ++column) {
    unsigned at[16];
    for (unsigned k = 0; k < 8; ++k) {
      at[2 * k] = 16 * k + 2 * column;
      at[2 * k + 1] = 16 * k + 2 * column + 1;
    }
    permute(r, at);
  }
  for (size_t i = 0; i < kBlockWords; ++i) next->v[i] = keep[i] ^ r[i];
}

}  // namespace fastargon2
