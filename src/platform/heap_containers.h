// Standard containers over the mimalloc heap (platform/heap.h), for the
// platform's own short reads (control files, paths). A refused allocation
// throws std::bad_alloc, which the platform code catches before returning:
// nothing throws out of it.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/policy_allocator.h"

namespace fastargon2::platform {

struct MimallocHeap {
  static void* allocate(size_t size, size_t alignment) { return heapAllocAligned(size, alignment); }
  static void release(void* pointer) { heapFree(pointer); }
  [[noreturn]] static void refused() { throw std::bad_alloc(); }
};

template <class T>
using HeapAllocator = PolicyAllocator<T, MimallocHeap>;
using HeapString = std::basic_string<char, std::char_traits<char>, HeapAllocator<char>>;
template <class T>
using HeapVector = std::vector<T, HeapAllocator<T>>;

}  // namespace fastargon2::platform
