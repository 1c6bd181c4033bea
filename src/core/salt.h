// Random salts, 16 bytes each, straight from the operating system's
// generator: it already handles fork and virtual-machine snapshots, and a
// read costs a fraction of a microsecond against a hash of milliseconds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/result_code.h"

namespace fastargon2 {

inline constexpr size_t kDrawnSaltLen = 16;
using DrawnSalt = std::array<uint8_t, kDrawnSaltLen>;

// Where the bytes come from: fill(context, out, size) is true once all of
// out[0..size) is random. The default is the operating system's generator.
struct EntropySource {
  bool (*fill)(void* context, uint8_t* out, size_t size) = nullptr;  // nullptr: the system's
  void* context = nullptr;
};

// 16 fresh random bytes, or EntropySourceFailed (-100) with out all zero.
ResultCode drawSalt(DrawnSalt& out, const EntropySource& source = EntropySource());

}  // namespace fastargon2
