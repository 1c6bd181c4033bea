// The one STL allocator adaptor of the module, over a heap given as a
// policy: the platform's containers (platform/heap_containers.h) and the
// core's (core/memory/module_allocator.h) differ only in their heap and in what a
// refusal does.
#pragma once

#include <cstddef>

namespace fastargon2::platform {

// Heap::allocate(size, alignment) yields nullptr when refused;
// Heap::refused() then throws or ends the process; Heap::release(pointer).
template <class T, class Heap>
struct PolicyAllocator {
  using value_type = T;
  PolicyAllocator() noexcept = default;
  template <class U>
  PolicyAllocator(const PolicyAllocator<U, Heap>&) noexcept {}
  T* allocate(size_t n) {
    void* memory = Heap::allocate(n * sizeof(T), alignof(T));
    if (memory == nullptr) Heap::refused();
    return static_cast<T*>(memory);
  }
  void deallocate(T* pointer, size_t) noexcept { Heap::release(pointer); }
  template <class U>
  bool operator==(const PolicyAllocator<U, Heap>&) const noexcept {
    return true;
  }
};

}  // namespace fastargon2::platform
