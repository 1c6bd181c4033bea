// The Argon2 memory block: 1024 bytes, held as 128 64-bit words in the host's
// byte order; its byte form (what H' reads and writes) is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fastargon2 {

inline constexpr size_t kBlockBytes = 1024;
inline constexpr size_t kBlockWords = kBlockBytes / sizeof(uint64_t);

// Cache-line aligned so that the vector kernels may use aligned loads.
struct alignas(64) Block {
  uint64_t v[kBlockWords];
};

static_assert(sizeof(Block) == kBlockBytes);

}  // namespace fastargon2
