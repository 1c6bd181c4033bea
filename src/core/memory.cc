#include "core/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef ARGON2_NATIVE_SYSTEM_ALLOC
#include <mimalloc.h>
#include <sys/sysinfo.h>

#include <cstdint>
#endif

#ifdef ARGON2_NATIVE_TESTING
#include <malloc.h>

#include <atomic>

#include "core/memory_testing.h"
#endif

namespace argon2native {

#ifdef ARGON2_NATIVE_TESTING
namespace {
std::atomic<ReleaseObserver> gReleaseObserver{nullptr};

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

void observeReleaseForTesting(void* block) { observeRelease(block); }
#else
namespace {
inline void observeRelease(void*) {}
}  // namespace
#endif

#ifndef ARGON2_NATIVE_SYSTEM_ALLOC
namespace {
// mimalloc maps its memory with MAP_NORESERVE whenever the kernel
// overcommits, so the kernel never refuses a request, however absurd: a
// stored hash asking for 4 TiB of working memory would be granted and the
// process killed once the engine touched the pages. A block larger than the
// machine's RAM and swap together (what the kernel's own heuristic refuses
// to malloc) can never be had, so it is refused here instead.
size_t largestGrantableBlock() {
  static const size_t limit = [] {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return SIZE_MAX;
    size_t units = 0, bytes = 0;
    if (__builtin_add_overflow(info.totalram, info.totalswap, &units) ||
        __builtin_mul_overflow(units, info.mem_unit, &bytes)) {
      return SIZE_MAX;
    }
    return bytes;
  }();
  return limit;
}
}  // namespace

void* moduleAlloc(size_t size) {
  return size > largestGrantableBlock() ? nullptr : mi_malloc(size);
}
void* moduleZalloc(size_t size) {
  return size > largestGrantableBlock() ? nullptr : mi_zalloc(size);
}
void* moduleAllocAligned(size_t size, size_t alignment) {
  return size > largestGrantableBlock() ? nullptr : mi_malloc_aligned(size, alignment);
}
void moduleFree(void* pointer) {
  observeRelease(pointer);
  mi_free(pointer);
}
#else
void* moduleAlloc(size_t size) { return std::malloc(size); }
void* moduleZalloc(size_t size) { return std::calloc(1, size); }
void* moduleAllocAligned(size_t size, size_t alignment) {
  void* pointer = nullptr;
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
    reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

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
