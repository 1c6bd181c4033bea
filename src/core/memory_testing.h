// Test-only view of every release through the module allocator, compiled in
// only in the test build of the core (ARGON2_NATIVE_TESTING). It
// lets a test look at each block as it is handed back, and so prove that key
// material (the engine's working memory, raw tags) is zero by then.
#pragma once

#include <cstddef>

namespace argon2native {

#ifdef ARGON2_NATIVE_TESTING
// Called by moduleFree, on whatever thread releases, with the block and its
// usable size, just before the block goes back to the allocator. nullptr to
// stop. The observer must be thread-safe and must not allocate through the
// module allocator.
using ReleaseObserver = void (*)(const void* block, size_t usableSize);
void setReleaseObserverForTesting(ReleaseObserver observer);
// Shows the observer a block that is released into a cache of our own
// instead of the allocator, as moduleFree would.
void observeReleaseForTesting(void* block);
#endif

}  // namespace argon2native
