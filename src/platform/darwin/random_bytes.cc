#include "platform/random_bytes.h"

// sys/random.h uses the availability macros without including their header.
#include <Availability.h>
#include <sys/types.h>
// clang-format off
#include <sys/random.h>
// clang-format on

namespace fastargon2::platform {

// getentropy(2) reads the kernel's generator, never blocks once the system
// is up and is safe across fork; it takes at most 256 bytes a call.
bool fillRandomBytes(uint8_t* out, size_t size) {
  constexpr size_t kMaxPerCall = 256;
  while (size > 0) {
    const size_t chunk = size < kMaxPerCall ? size : kMaxPerCall;
    if (getentropy(out, chunk) != 0) return false;
    out += chunk;
    size -= chunk;
  }
  return true;
}

}  // namespace fastargon2::platform
