// Standard containers over the module heap, for the platform's own short
// reads (control files, paths). A refused allocation throws std::bad_alloc,
// which the platform code catches before returning: nothing throws out of it.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "platform/heap.h"

namespace argon2native::platform {

template <class T>
struct HeapAllocator {
  using value_type = T;
  HeapAllocator() noexcept = default;
  template <class U>
  HeapAllocator(const HeapAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    void* memory = heapAllocAligned(n * sizeof(T), alignof(T));
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }
  void deallocate(T* pointer, size_t) noexcept { heapFree(pointer); }
  template <class U>
  bool operator==(const HeapAllocator<U>&) const noexcept {
    return true;
  }
};

using HeapString = std::basic_string<char, std::char_traits<char>, HeapAllocator<char>>;
template <class T>
using HeapVector = std::vector<T, HeapAllocator<T>>;

}  // namespace argon2native::platform
