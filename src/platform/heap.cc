#include "platform/heap.h"

#include <cstdlib>

#include "platform/pages.h"

#ifndef FAST_ARGON2_SYSTEM_ALLOC
#include <mimalloc.h>
#elif defined(__APPLE__)
#include <malloc/malloc.h>
#else
#include <malloc.h>
#endif

namespace fastargon2::platform {

#ifndef FAST_ARGON2_SYSTEM_ALLOC
void* heapAlloc(size_t size) { return mi_malloc(size); }
void* heapZalloc(size_t size) { return mi_zalloc(size); }
void* heapAllocAligned(size_t size, size_t alignment) { return mi_malloc_aligned(size, alignment); }
// An alignment above the largest mimalloc serves inside its segments (half
// of a 32 MiB segment; of 4 MiB on 32-bit) makes it map a segment for the
// block alone, as it does for blocks above 16 MiB, and unmap it when the
// block is freed. The mapping is made aligned: it holds the block and
// mimalloc's header, nothing more.
void* heapAllocOwnMapping(size_t size) {
  constexpr size_t kOwnSegmentAlignment = sizeof(void*) == 8 ? size_t{32} << 20 : size_t{4} << 20;
  return mi_malloc_aligned(size, kOwnSegmentAlignment);
}
void heapFree(void* pointer) { mi_free(pointer); }
size_t heapUsableSize(void* pointer) { return mi_usable_size(pointer); }
#else
void* heapAlloc(size_t size) { return std::malloc(size); }
void* heapZalloc(size_t size) { return std::calloc(1, size); }
void* heapAllocAligned(size_t size, size_t alignment) {
  void* pointer = nullptr;
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  return posix_memalign(&pointer, alignment, size == 0 ? 1 : size) == 0 ? pointer : nullptr;
}
void* heapAllocOwnMapping(size_t size) { return heapAllocAligned(size, kHugePageBytes); }
void heapFree(void* pointer) { std::free(pointer); }
#if defined(__APPLE__)
size_t heapUsableSize(void* pointer) { return malloc_size(pointer); }
#else
size_t heapUsableSize(void* pointer) { return malloc_usable_size(pointer); }
#endif
#endif

}  // namespace fastargon2::platform
