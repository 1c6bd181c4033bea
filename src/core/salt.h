// Random salts from a per-thread CSPRNG seeded from the OS entropy source.
#pragma once

#include <array>
#include <cstdint>

#include "core/result_code.h"

namespace argon2native {

inline constexpr size_t kDrawnSaltLen = 16;
using DrawnSalt = std::array<uint8_t, kDrawnSaltLen>;

// 16 fresh random bytes, or EntropySourceFailed (-100).
ResultCode drawSalt(DrawnSalt& out);

}  // namespace argon2native
