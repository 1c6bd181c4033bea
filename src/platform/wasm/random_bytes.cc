// The host's generator through WASI random_get: crypto.getRandomValues in
// browsers, the operating system's generator in Node.js, Deno and Bun.
#include "platform/random_bytes.h"

#include <wasi/api.h>

namespace fastargon2::platform {

bool fillRandomBytes(uint8_t* out, size_t size) {
  // crypto.getRandomValues fills at most 65536 bytes a call.
  constexpr size_t kChunk = 65536;
  for (size_t done = 0; done < size;) {
    const size_t count = size - done < kChunk ? size - done : kChunk;
    if (__wasi_random_get(out + done, count) != 0) return false;
    done += count;
  }
  return true;
}

}  // namespace fastargon2::platform
