#include "platform/streaming_wipe.h"

#include <cstdint>

#include "platform/secure_wipe.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace fastargon2::platform {

void streamingWipe(void* data, size_t size) {
  if (data == nullptr || size == 0) return;
#if defined(__x86_64__)
  auto* bytes = static_cast<unsigned char*>(data);
  const uintptr_t start = reinterpret_cast<uintptr_t>(bytes);
  const uintptr_t first = (start + 63) & ~uintptr_t{63};
  const uintptr_t last = (start + size) & ~uintptr_t{63};
  if (last <= first) {
    secureWipe(data, size);
    return;
  }
  // Whole cache lines only, four stores each, so the write-combining buffer
  // sends full lines and nothing is fetched; the unaligned ends go through
  // the cache.
  secureWipe(bytes, first - start);
  const __m128i zero = _mm_setzero_si128();
  for (uintptr_t line = first; line < last; line += 64) {
    auto* at = reinterpret_cast<__m128i*>(line);
    _mm_stream_si128(at, zero);
    _mm_stream_si128(at + 1, zero);
    _mm_stream_si128(at + 2, zero);
    _mm_stream_si128(at + 3, zero);
  }
  secureWipe(reinterpret_cast<void*>(last), start + size - last);
  // Streaming stores are weakly ordered: the fence makes them globally
  // visible before whatever hands the memory on, and the empty assembly
  // block, which may read all of it, keeps the stores from being dropped as
  // dead even when the caller frees the memory right after.
  _mm_sfence();
  __asm__ __volatile__("" : : "r"(data) : "memory");
#else
  secureWipe(data, size);
#endif
}

}  // namespace fastargon2::platform
