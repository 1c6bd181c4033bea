#include "platform/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace fastargon2::platform {

void adviseHugePages(void* start, size_t size) {
#ifdef MADV_HUGEPAGE
  if (size != 0) madvise(start, size, MADV_HUGEPAGE);
#else
  (void)start;
  (void)size;
#endif
}

// MADV_POPULATE_WRITE came with Linux 5.14 (older C library headers lack
// it; its number is the same on every architecture); an older kernel
// answers EINVAL.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

PrefaultResult prefaultPages(void* start, size_t size) {
  if (size == 0) return PrefaultResult::Done;
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return PrefaultResult::Unsupported;
  const uintptr_t pageBytes = static_cast<uintptr_t>(page);
  const uintptr_t first = reinterpret_cast<uintptr_t>(start) & ~(pageBytes - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(start) + size;
  if (madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0) {
    return PrefaultResult::Done;
  }
  return errno == EINVAL || errno == ENOSYS ? PrefaultResult::Unsupported : PrefaultResult::Failed;
}

// mincore over whole pages, 8192 of them at a time.
size_t residentBytesIn(const void* start, size_t size) {
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || size == 0) return 0;
  const uintptr_t pageBytes = static_cast<uintptr_t>(page);
  // mincore rejects an address that is not page-aligned, so the walk starts at the page holding
  // the first byte.
  const uintptr_t first = reinterpret_cast<uintptr_t>(start) & ~(pageBytes - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(start) + size;
  unsigned char resident[8192];
  const uintptr_t chunk = sizeof resident * pageBytes;
  size_t total = 0;
  for (uintptr_t at = first; at < end; at += chunk) {
    const uintptr_t length = end - at < chunk ? end - at : chunk;
    if (mincore(reinterpret_cast<void*>(at), length, resident) != 0) return 0;
    for (uintptr_t i = 0; i < (length + pageBytes - 1) / pageBytes; ++i) {
      if (resident[i] & 1) total += pageBytes;
    }
  }
  // Pages count whole: 100 bytes within one resident 4096-byte page total 4096, cut here to 100.
  return total < size ? total : size;
}

}  // namespace fastargon2::platform
