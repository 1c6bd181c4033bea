#include "core/engine/blake2b.h"

#include <cstring>

#include "core/engine/little_endian.h"
#include "core/memory/secure_bytes.h"

namespace fastargon2 {

namespace {

constexpr uint64_t kIv[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};

constexpr uint8_t kSigma[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
};

inline uint64_t rotr64(uint64_t x, unsigned n) { return (x >> n) | (x << (64 - n)); }

inline void mix(uint64_t* v, int a, int b, int c, int d, uint64_t x, uint64_t y) {
  v[a] = v[a] + v[b] + x;
  v[d] = rotr64(v[d] ^ v[a], 32);
  v[c] = v[c] + v[d];
  v[b] = rotr64(v[b] ^ v[c], 24);
  v[a] = v[a] + v[b] + y;
  v[d] = rotr64(v[d] ^ v[a], 16);
  v[c] = v[c] + v[d];
  v[b] = rotr64(v[b] ^ v[c], 63);
}

}  // namespace

Blake2b::Blake2b(size_t outLen)
    : outLen_(outLen == 0 ? 1 : (outLen > kBlake2bMaxOutBytes ? kBlake2bMaxOutBytes : outLen)) {
  for (int i = 0; i < 8; ++i) h_[i] = kIv[i];
  // Parameter block: digest length, no key, fanout 1, depth 1.
  h_[0] ^= 0x01010000ULL ^ static_cast<uint64_t>(outLen_);
}

Blake2b::~Blake2b() { secureWipe(this, sizeof *this); }

void Blake2b::compress(const uint8_t* block, bool last) {
  uint64_t m[16];
  uint64_t v[16];
  for (int i = 0; i < 16; ++i) m[i] = loadLe64(block + 8 * i);
  for (int i = 0; i < 8; ++i) {
    v[i] = h_[i];
    v[i + 8] = kIv[i];
  }
  v[12] ^= t_[0];
  v[13] ^= t_[1];
  if (last) v[14] = ~v[14];
    // Fully unrolled, every index is a constant and v and m live in registers.
#pragma GCC unroll 12
  for (int round = 0; round < 12; ++round) {
    const uint8_t* s = kSigma[round];
    mix(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
    mix(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
    mix(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
    mix(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
    mix(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
    mix(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
    mix(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
    mix(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
  }
  for (int i = 0; i < 8; ++i) h_[i] ^= v[i] ^ v[i + 8];
  // The message words may be password bytes. Earlier calls' frames are
  // overwritten by this one; the last call's is wiped.
  if (last) {
    secureWipe(m, sizeof m);
    secureWipe(v, sizeof v);
  }
}

void Blake2b::update(const void* data, size_t size) {
  const auto* in = static_cast<const uint8_t*>(data);
  // The last block must be compressed with the final flag, so a full buffer
  // is only compressed once more input is known to follow.
  while (size > 0) {
    if (buffered_ == kBlake2bBlockBytes) {
      t_[0] += kBlake2bBlockBytes;
      if (t_[0] < kBlake2bBlockBytes) ++t_[1];
      compress(buffer_, false);
      buffered_ = 0;
    }
    if (buffered_ == 0 && size > kBlake2bBlockBytes) {
      t_[0] += kBlake2bBlockBytes;
      if (t_[0] < kBlake2bBlockBytes) ++t_[1];
      compress(in, false);
      in += kBlake2bBlockBytes;
      size -= kBlake2bBlockBytes;
      continue;
    }
    size_t take = kBlake2bBlockBytes - buffered_;
    if (take > size) take = size;
    std::memcpy(buffer_ + buffered_, in, take);
    buffered_ += take;
    in += take;
    size -= take;
  }
}

void Blake2b::updateLe32(uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  update(bytes, sizeof bytes);
}

void Blake2b::final(uint8_t* out) {
  t_[0] += buffered_;
  if (t_[0] < buffered_) ++t_[1];
  std::memset(buffer_ + buffered_, 0, kBlake2bBlockBytes - buffered_);
  compress(buffer_, true);
  uint8_t digest[kBlake2bMaxOutBytes];
  for (int i = 0; i < 8; ++i) storeLe64(digest + 8 * i, h_[i]);
  std::memcpy(out, digest, outLen_);
  secureWipe(digest, sizeof digest);
  secureWipe(this, sizeof *this);
}

void blake2b(uint8_t* out, size_t outLen, const void* data, size_t size) {
  Blake2b h(outLen);
  h.update(data, size);
  h.final(out);
}

void blake2bLong(uint8_t* out, uint32_t outLen, const void* head, size_t headSize, const void* tail,
                 size_t tailSize) {
  if (outLen <= kBlake2bMaxOutBytes) {
    Blake2b h(outLen);
    h.updateLe32(outLen);
    h.update(head, headSize);
    h.update(tail, tailSize);
    h.final(out);
    return;
  }
  // r = ceil(T / 32) - 2 full 64-byte hashes contribute their first half;
  // the last hash covers the remaining T - 32 r bytes whole.
  constexpr uint32_t kHalf = kBlake2bMaxOutBytes / 2;
  uint8_t v[kBlake2bMaxOutBytes];
  {
    Blake2b h(kBlake2bMaxOutBytes);
    h.updateLe32(outLen);
    h.update(head, headSize);
    h.update(tail, tailSize);
    h.final(v);
  }
  std::memcpy(out, v, kHalf);
  out += kHalf;
  uint32_t remaining = outLen - kHalf;
  while (remaining > kBlake2bMaxOutBytes) {
    uint8_t next[kBlake2bMaxOutBytes];
    blake2b(next, kBlake2bMaxOutBytes, v, sizeof v);
    std::memcpy(v, next, sizeof v);
    secureWipe(next, sizeof next);
    std::memcpy(out, v, kHalf);
    out += kHalf;
    remaining -= kHalf;
  }
  blake2b(out, remaining, v, sizeof v);
  secureWipe(v, sizeof v);
}

}  // namespace fastargon2
