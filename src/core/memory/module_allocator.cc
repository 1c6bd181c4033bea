#include "core/memory/module_allocator.h"

#include <atomic>
#include <cstdint>

#include "platform/heap.h"
#include "platform/system_memory.h"

namespace fastargon2 {

namespace {

std::atomic<ReleaseInspector> gReleaseInspector{nullptr};

}  // namespace

void setReleaseInspector(ReleaseInspector inspector) {
  gReleaseInspector.store(inspector, std::memory_order_release);
}

void inspectRelease(const void* block) {
  ReleaseInspector inspector = gReleaseInspector.load(std::memory_order_acquire);
  if (inspector == nullptr || block == nullptr) return;
  inspector(block, platform::heapUsableSize(const_cast<void*>(block)));
}

namespace {

// mimalloc maps its memory with MAP_NORESERVE whenever the kernel
// overcommits, so the kernel never refuses a request, however absurd: a
// stored hash asking for 4 TiB of working memory would be granted and the
// process killed once the engine touched the pages. A block larger than the
// machine's RAM and swap together (what the kernel's own heuristic refuses
// to malloc) can never be had, so it is refused here instead.
size_t largestGrantableBlock() {
#ifdef FAST_ARGON2_SYSTEM_ALLOC
  return SIZE_MAX;  // malloc refuses such blocks by itself
#else
  static const size_t limit = []() -> size_t {
    const platform::SystemMemory& memory = platform::systemMemory();
    uint64_t bytes = 0;
    if (memory.physicalBytes == 0 ||
        __builtin_add_overflow(memory.physicalBytes, memory.swapBytes, &bytes) ||
        bytes > SIZE_MAX) {
      return SIZE_MAX;
    }
    return static_cast<size_t>(bytes);
  }();
  return limit;
#endif
}

}  // namespace

void* moduleAlloc(size_t size) {
  return size > largestGrantableBlock() ? nullptr : platform::heapAlloc(size);
}
void* moduleZalloc(size_t size) {
  return size > largestGrantableBlock() ? nullptr : platform::heapZalloc(size);
}
void* moduleAllocAligned(size_t size, size_t alignment) {
  return size > largestGrantableBlock() ? nullptr : platform::heapAllocAligned(size, alignment);
}
void* moduleAllocOwnMapping(size_t size) {
  return size > largestGrantableBlock() ? nullptr : platform::heapAllocOwnMapping(size);
}
void moduleFree(void* pointer) {
  inspectRelease(pointer);
  platform::heapFree(pointer);
}

}  // namespace fastargon2
