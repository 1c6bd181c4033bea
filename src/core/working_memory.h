// Working memory of the Argon2 engine: one piece per computation, through
// the module allocator, handed back all zero. Recently returned pieces of a
// few megabytes and more are kept for a moment and handed out again, so
// that a service hashing with the same parameters over and over does not
// fault in and zero fresh pages on every hash. What is kept is bounded
// (workingMemoryCacheLimits) and given back to the system once it has gone
// unused for five seconds. Safe to call from any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace argon2native {

// At least `bytes` bytes aligned for blocks, or nullptr when the module
// allocator refuses them. A piece handed out again is all zero; a fresh one
// holds whatever the allocator gave.
void* acquireWorkingMemory(size_t bytes);

// Gives back what acquireWorkingMemory(bytes) returned. Every byte must
// already be zero: keeping the piece for a later computation is a release
// like handing it to the allocator.
void returnWorkingMemory(void* memory, size_t bytes);

// Weighs `bytes` that a computation will hold beside its working memory
// (its result) as a fresh piece is weighed, and counts them in flight until
// releaseReservedMemory(bytes). false: refused, nothing counted.
bool reserveMemory(uint64_t bytes);
void releaseReservedMemory(uint64_t bytes);

struct WorkingMemoryCacheLimits {
  size_t minRegionBytes;  // smaller pieces go straight back to the allocator
  size_t maxBytes;        // kept in all, and the largest piece that is kept
  size_t maxRegions;      // pieces kept at once
  long idleMilliseconds;  // a piece unused this long is given back
};
WorkingMemoryCacheLimits workingMemoryCacheLimits();

}  // namespace argon2native
