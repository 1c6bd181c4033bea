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
#include "platform/policy_allocator.h"

namespace fastargon2 {

// nullptr on failure; never throws.
void* moduleAlloc(size_t size);
void* moduleZalloc(size_t size);
void* moduleAllocAligned(size_t size, size_t alignment);
// In pages of its own, given back to the system when freed (platform/heap.h).
void* moduleAllocOwnMapping(size_t size);
void moduleFree(void* pointer);

// Shown every block the module gives back, just before it goes: each
// moduleFree, and each working-memory piece kept for reuse instead
// (working_memory.h), so an audit can prove that key material is zero by
// then. Process-wide, like the allocator: one load per release while unset.
// The inspector must be thread-safe and must not allocate through the module
// allocator. nullptr to stop.
using ReleaseInspector = void (*)(const void* block, size_t usableSize);
void setReleaseInspector(ReleaseInspector inspector);
// Shows the inspector a block released into a cache of our own.
void inspectRelease(const void* block);

// The STL adaptor (platform/policy_allocator.h) over moduleAlloc; running out
// of memory here is fatal.
struct ModuleHeap {
  static void* allocate(size_t size, size_t alignment) {
    return moduleAllocAligned(size, alignment);
  }
  static void release(void* pointer) { moduleFree(pointer); }
  [[noreturn]] static void refused() { fatal("out of memory"); }
};
template <class T>
using ModuleAllocator = platform::PolicyAllocator<T, ModuleHeap>;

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

}  // namespace fastargon2
