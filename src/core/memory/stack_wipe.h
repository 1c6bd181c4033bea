// Zeroing what a computation left on the stack. Its functions keep block
// data in their locals (a kernel up to 2 KiB per compression, the fill its
// address blocks, BLAKE2b its states over the password), and returning does
// not clear them: the next call on that stack may run much later, and a
// thread's stack outlives the thread in the C library's cache.
#pragma once

#include <cstddef>

namespace fastargon2 {

// Deeper than the engine's deepest call chain below the frame that starts
// it (about 10 KiB, stack protector included).
inline constexpr size_t kStackWipeBytes = 16 * 1024;

// Zeroes kStackWipeBytes just below the caller's frame, where the functions
// it called have had theirs. Call it from that frame, once they returned:
//
//   const ResultCode code = computeOnThisStack(...);
//   wipeStackBelow();
void wipeStackBelow();

}  // namespace fastargon2
