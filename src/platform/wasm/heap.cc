// The heap over the module's linear memory: wasi-libc's malloc. mimalloc
// would add nothing here: one thread, no other allocator in the module to
// keep apart from, and growing linear memory is the only way to get pages.
// When memory.grow fails (the 4 GiB ceiling of wasm32, or the host's
// limit) malloc returns nullptr, which becomes "Memory allocation error";
// nothing traps.
#include "platform/heap.h"

#include <stdlib.h>

#include "platform/wasm/heap_use.h"

extern "C" size_t malloc_usable_size(void* pointer);

namespace fastargon2::platform {
namespace {

// One thread: a plain counter.
uint64_t inUse = 0;

void* counted(void* pointer) {
  if (pointer != nullptr) inUse += malloc_usable_size(pointer);
  return pointer;
}

}  // namespace

void* heapAlloc(size_t size) { return counted(malloc(size)); }
void* heapZalloc(size_t size) { return counted(calloc(1, size)); }
void* heapAllocAligned(size_t size, size_t alignment) {
  void* pointer = nullptr;
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  return posix_memalign(&pointer, alignment, size == 0 ? 1 : size) == 0 ? counted(pointer)
                                                                        : nullptr;
}
// Linear memory never shrinks, so no block has a mapping to give back; a
// cache line's alignment is all the blocks need.
void* heapAllocOwnMapping(size_t size) { return heapAllocAligned(size, 64); }
void heapFree(void* pointer) {
  if (pointer != nullptr) inUse -= malloc_usable_size(pointer);
  free(pointer);
}
size_t heapUsableSize(void* pointer) { return malloc_usable_size(pointer); }

uint64_t heapBytesInUse() { return inUse; }

}  // namespace fastargon2::platform
