// BLAKE2b (RFC 7693), keyless, with digests of 1 to 64 bytes, and the
// variable-length hash H' that Argon2 (RFC 9106) builds on it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fastargon2 {

inline constexpr size_t kBlake2bBlockBytes = 128;
inline constexpr size_t kBlake2bMaxOutBytes = 64;

// Streaming BLAKE2b. Usage:
//   Blake2b h(32); h.update(a, n); h.update(b, k); h.final(out);
// The state is wiped by final() and by the destructor.
class Blake2b {
 public:
  // outLen must be in 1..64; anything else is clamped into that range.
  explicit Blake2b(size_t outLen);
  ~Blake2b();
  Blake2b(const Blake2b&) = delete;
  Blake2b& operator=(const Blake2b&) = delete;

  void update(const void* data, size_t size);
  void updateLe32(uint32_t value);
  // Writes outLen bytes; the object must not be used afterwards.
  void final(uint8_t* out);

 private:
  void compress(const uint8_t* block, bool last);

  uint64_t h_[8];
  uint64_t t_[2] = {0, 0};
  uint8_t buffer_[kBlake2bBlockBytes];
  size_t buffered_ = 0;
  size_t outLen_;
};

// One-shot BLAKE2b of `size` bytes into outLen (1..64) bytes.
void blake2b(uint8_t* out, size_t outLen, const void* data, size_t size);

// H'(T, X) of RFC 9106: any output length of 1 or more bytes. The input is
// given as two pieces (X = head || tail) so callers can prepend without
// copying; either piece may be empty.
void blake2bLong(uint8_t* out, uint32_t outLen, const void* head, size_t headSize,
                 const void* tail = nullptr, size_t tailSize = 0);

}  // namespace fastargon2
