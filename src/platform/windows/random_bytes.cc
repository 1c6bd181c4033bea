#include "platform/random_bytes.h"

#include <windows.h>
// After windows.h, which defines the types it uses.
#include <bcrypt.h>

namespace fastargon2::platform {

// The system-preferred generator needs no algorithm handle, so nothing is
// opened or cached, and it is what Windows itself reseeds across
// virtual-machine snapshots.
bool fillRandomBytes(uint8_t* out, size_t size) {
  constexpr size_t kMaxChunk = 0x7fffffff;  // the call takes a 32-bit length
  while (size > 0) {
    const size_t chunk = size < kMaxChunk ? size : kMaxChunk;
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, static_cast<ULONG>(chunk),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    out += chunk;
    size -= chunk;
  }
  return true;
}

}  // namespace fastargon2::platform
