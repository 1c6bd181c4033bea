// Little-endian words, the byte form BLAKE2b and Argon2 define, on a host of
// either byte order. On a little-endian host each load or store is a plain
// copy the compiler turns into one move; on a big-endian one it adds the
// byte swap, which s390x and POWER fold into a byte-reversed load or store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fastargon2 {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline constexpr bool kHostIsLittleEndian = false;
#else
inline constexpr bool kHostIsLittleEndian = true;
#endif

inline uint64_t loadLe64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (!kHostIsLittleEndian) v = __builtin_bswap64(v);
  return v;
}

inline void storeLe64(uint8_t* p, uint64_t v) {
  if constexpr (!kHostIsLittleEndian) v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}

// Turns `count` words between the host's order and their little-endian byte
// form, in place, both ways (the swap is its own inverse). Nothing to do on
// a little-endian host.
inline void swapWordsOnBigEndianHost(uint64_t* words, size_t count) {
  if constexpr (!kHostIsLittleEndian) {
    for (size_t i = 0; i < count; ++i) words[i] = __builtin_bswap64(words[i]);
  } else {
    (void)words;
    (void)count;
  }
}

}  // namespace fastargon2
