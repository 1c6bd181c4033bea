#include "platform/heap.h"

#include <cstdlib>

#ifndef ARGON2_NATIVE_SYSTEM_ALLOC
#include <mimalloc.h>
#elif defined(__APPLE__)
#include <malloc/malloc.h>
#else
#include <malloc.h>
#endif

namespace argon2native::platform {

#ifndef ARGON2_NATIVE_SYSTEM_ALLOC
void* heapAlloc(size_t size) { return mi_malloc(size); }
void* heapZalloc(size_t size) { return mi_zalloc(size); }
void* heapAllocAligned(size_t size, size_t alignment) { return mi_malloc_aligned(size, alignment); }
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
void heapFree(void* pointer) { std::free(pointer); }
#if defined(__APPLE__)
size_t heapUsableSize(void* pointer) { return malloc_size(pointer); }
#else
size_t heapUsableSize(void* pointer) { return malloc_usable_size(pointer); }
#endif
#endif

}  // namespace argon2native::platform
