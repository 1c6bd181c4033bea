#include "platform/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace fastargon2::platform {

// macOS offers no huge pages for ordinary anonymous memory (superpages must
// be asked for when mapping, and only on Intel): there is nothing to advise.
void adviseHugePages(void*, size_t) {}

// macOS has no fault-in without a write; the engine's first pass faults
// its pages in itself.
PrefaultResult prefaultPages(void*, size_t) { return PrefaultResult::Unsupported; }

// A page the compressor took still counts in the footprint, so it counts as
// touched here too.
size_t residentBytesIn(const void* start, size_t size) {
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || size == 0) return 0;
  const uintptr_t pageBytes = static_cast<uintptr_t>(page);
  const uintptr_t first = reinterpret_cast<uintptr_t>(start) & ~(pageBytes - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(start) + size;
#ifdef MINCORE_PAGED_OUT
  constexpr int kTouched = MINCORE_INCORE | MINCORE_PAGED_OUT;
#else
  constexpr int kTouched = MINCORE_INCORE;
#endif
  char resident[8192];
  const uintptr_t chunk = sizeof resident * pageBytes;
  size_t total = 0;
  for (uintptr_t at = first; at < end; at += chunk) {
    const uintptr_t length = end - at < chunk ? end - at : chunk;
    if (mincore(reinterpret_cast<const void*>(at), length, resident) != 0) return 0;
    for (uintptr_t i = 0; i < (length + pageBytes - 1) / pageBytes; ++i) {
      if (resident[i] & kTouched) total += pageBytes;
    }
  }
  return total < size ? total : size;
}

}  // namespace fastargon2::platform
