// Bytes from the operating system's cryptographic generator.
#pragma once

#include <cstddef>
#include <cstdint>

namespace argon2native::platform {

// Fills all of out, or returns false (the source failed or is missing).
bool fillRandomBytes(uint8_t* out, size_t size);

}  // namespace argon2native::platform
