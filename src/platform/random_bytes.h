// Bytes from the operating system's cryptographic generator.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fastargon2::platform {

// Fills all of out, or returns false (the source failed or is missing).
bool fillRandomBytes(uint8_t* out, size_t size);

}  // namespace fastargon2::platform
