// The module allocator: every allocation of the module's own goes through
// here to the platform heap (mimalloc), and a request that the machine can
// never grant is refused up front.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/fatal.h"

namespace argon2native {

// nullptr on failure; never throws.
void* moduleAlloc(size_t size);
void* moduleZalloc(size_t size);
void* moduleAllocAligned(size_t size, size_t alignment);
// In pages of its own, given back to the system when freed (platform/heap.h).
void* moduleAllocOwnMapping(size_t size);
void moduleFree(void* pointer);

// STL allocator over moduleAlloc; running out of memory here is fatal.
template <class T>
struct ModuleAllocator {
  using value_type = T;
  ModuleAllocator() noexcept = default;
  template <class U>
  ModuleAllocator(const ModuleAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    void* memory = moduleAllocAligned(n * sizeof(T), alignof(T));
    if (memory == nullptr) fatal("out of memory");
    return static_cast<T*>(memory);
  }
  void deallocate(T* pointer, size_t) noexcept { moduleFree(pointer); }
  template <class U>
  bool operator==(const ModuleAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using MiVector = std::vector<T, ModuleAllocator<T>>;
using MiString = std::basic_string<char, std::char_traits<char>, ModuleAllocator<char>>;

// new/delete for the module's own objects, through the module allocator.
// miTryNew yields nullptr when the memory cannot be had; miNew ends the process.
template <class T, class... Args>
T* miTryNew(Args&&... args) {
  void* memory = moduleAllocAligned(sizeof(T), alignof(T));
  if (memory == nullptr) return nullptr;
  return new (memory) T(std::forward<Args>(args)...);
}

template <class T, class... Args>
T* miNew(Args&&... args) {
  T* object = miTryNew<T>(std::forward<Args>(args)...);
  if (object == nullptr) fatal("out of memory");
  return object;
}

template <class T>
void miDelete(T* object) {
  if (object == nullptr) return;
  object->~T();
  moduleFree(object);
}

}  // namespace argon2native
