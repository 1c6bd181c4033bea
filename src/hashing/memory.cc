/*
 * Passes allocations to mimalloc, or to the C library when ARGON2_NATIVE_SYSTEM_ALLOC is defined,
 * and builds on them an owning byte buffer that is zeroed before its storage is freed. A piece
 * must go back through moduleFree, since neither allocator can free the other's memory. In a
 * wipe-check build moduleFree first shows the piece to the registered observer, so wiping has to
 * come before it, the order releaseSecure keeps.
 */
#include "hashing/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef ARGON2_NATIVE_SYSTEM_ALLOC
#include <mimalloc.h>
#endif

#ifdef ARGON2_NATIVE_WIPE_CHECK
#include <malloc.h>

#include <atomic>

#include "hashing/memory_testing.h"
#endif

namespace argon2native {

#ifdef ARGON2_NATIVE_WIPE_CHECK
namespace {
std::atomic<ReleaseObserver> gReleaseObserver{nullptr};

// Must run before the free, while the piece is still readable. The usable size can exceed the
// requested one, so the observer also sees the slack.
void observeRelease(void* pointer) {
  ReleaseObserver observer = gReleaseObserver.load(std::memory_order_acquire);
  if (observer == nullptr || pointer == nullptr) return;
#ifndef ARGON2_NATIVE_SYSTEM_ALLOC
  observer(pointer, mi_usable_size(pointer));
#else
  observer(pointer, malloc_usable_size(pointer));
#endif
}
}  // namespace

void setReleaseObserverForTesting(ReleaseObserver observer) {
  gReleaseObserver.store(observer, std::memory_order_release);
}
#else
namespace {
inline void observeRelease(void*) {}
}  // namespace
#endif

#ifndef ARGON2_NATIVE_SYSTEM_ALLOC
void* moduleAlloc(size_t size) { return mi_malloc(size); }
void* moduleZalloc(size_t size) { return mi_zalloc(size); }
void* moduleAllocAligned(size_t size, size_t alignment) { return mi_malloc_aligned(size, alignment); }
void moduleFree(void* pointer) {
  observeRelease(pointer);
  mi_free(pointer);
}
#else
void* moduleAlloc(size_t size) { return std::malloc(size); }
void* moduleZalloc(size_t size) { return std::calloc(1, size); }
void* moduleAllocAligned(size_t size, size_t alignment) {
  void* pointer = nullptr;
  // posix_memalign rejects alignments below a pointer's size: on a 64-bit target, 4 becomes 8.
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  return posix_memalign(&pointer, alignment, size == 0 ? 1 : size) == 0 ? pointer : nullptr;
}
void moduleFree(void* pointer) {
  observeRelease(pointer);
  std::free(pointer);
}
#endif

void secureWipe(void* data, size_t size) {
  if (data == nullptr || size == 0) return;
  // A plain memset just before a free could be optimised away.
  explicit_bzero(data, size);
}

SecureBytes::SecureBytes(size_t size) : size_(size) {
  if (size != 0) {
    // On failure size_ stays non-zero with no storage, which valid() reports.
    data_ = static_cast<uint8_t*>(moduleZalloc(size));
  }
}

SecureBytes::SecureBytes(const uint8_t* data, size_t size) : SecureBytes(size) {
  if (data_ != nullptr && size != 0) std::memcpy(data_, data, size);
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept {
  if (this != &other) {
    // Wipes the old bytes before their pointer is overwritten; the self-check keeps a self-move
    // from destroying them.
    reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

// The caller now owns the bytes and must read the size beforehand, because it is cleared here.
uint8_t* SecureBytes::release() {
  size_ = 0;
  return std::exchange(data_, nullptr);
}

void SecureBytes::reset() {
  if (data_ != nullptr) releaseSecure(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

void releaseSecure(uint8_t* data, size_t size) {
  if (data == nullptr) return;
  secureWipe(data, size);
  moduleFree(data);
}

void fatal(const char* diagnostic) {
  std::fprintf(stderr, "argon2-native: fatal: %s\n", diagnostic);
  std::fflush(stderr);
  std::abort();
}

}  // namespace argon2native
